"""An ASCII Mandelbrot set in fixed point: bytes as signed numbers in 1/32."""

from bfgen import Bf

TITLE = "An ASCII Mandelbrot set in fixed point with bytes as signed numbers in 1/32"

SCALE = 32
MAX_ITERATIONS = 12
PALETTE = " .'`,:;-~=+*%@"[:MAX_ITERATIONS] + "@"  # by iterations done; "@" never escaped
X0, DX, COLUMNS = -64, 1, 80  # -2.0 .. 0.47
Y0, DY, ROWS = -40, 3, 27     # -1.25 .. 1.19


def absolute(x):
    x &= 255
    return min(x, 256 - x)


def expected():
    out = []
    for row in range(ROWS):
        cy = (Y0 + row * DY) & 255
        for col in range(COLUMNS):
            cx = (X0 + col * DX) & 255
            zx = zy = 0
            k = 0
            while k < MAX_ITERATIONS:
                ax, ay = absolute(zx), absolute(zy)
                if ax // (2 * SCALE + 1) + ay // (2 * SCALE + 1):
                    break
                zx2, zy2 = ax * ax // SCALE & 255, ay * ay // SCALE & 255
                if (zx2 + zy2) // (4 * SCALE + 1):
                    break
                u, v = absolute(zx + zy), absolute(zx - zy)
                a, b = u * u // (2 * SCALE) & 255, v * v // (2 * SCALE) & 255
                zy = (a - b + cy) & 255
                zx = (zx2 - zy2 + cx) & 255
                k += 1
            out.append(PALETTE[k])
        out.append("\n")
    return "".join(out)


def square_divided(bf, a, divisor, q, i, j, left, tmp):
    """q += a * a // divisor, by counting a * a units; a is kept."""
    bf.add(left, divisor)
    with bf.repeat(a, i, tmp):
        with bf.repeat(a, j, tmp):
            bf.countdown_unit(left, divisor, q, tmp)
    bf.clear(left)


def count_over(bf, values, divisor, q, i, left, tmp):
    """q += (sum of the values) // divisor; the values are kept."""
    bf.add(left, divisor)
    for v in values:
        with bf.repeat(v, i, tmp):
            bf.countdown_unit(left, divisor, q, tmp)
    bf.clear(left)


def program():
    bf = Bf()
    zx, zy, cx, cy, ax, ay, zx2, zy2, u, v, a, b, k, go, p, i, j, tmp, out = (
        bf.cells(19))
    left, n3, e, e2, rest, t = (bf.triple() for _ in range(6))
    rows = bf.cells(1)
    cols = bf.cells(1)

    bf.add(cy, Y0)
    bf.add(rows, ROWS)
    with bf.loop(rows):
        bf.add(rows, -1)
        bf.clear(cx)
        bf.add(cx, X0)
        bf.add(cols, COLUMNS)
        with bf.loop(cols):
            bf.add(cols, -1)
            bf.add(go, 1)
            bf.add(rest, MAX_ITERATIONS)
            with bf.loop(go):
                bf.clear(go)
                bf.absolute(zx, ax, p, n3, tmp)
                bf.absolute(zy, ay, p, n3, tmp)
                count_over(bf, [ax], 2 * SCALE + 1, e, i, left, tmp)
                count_over(bf, [ay], 2 * SCALE + 1, e, i, left, tmp)
                with bf.if_zero(e):
                    square_divided(bf, ax, SCALE, zx2, i, j, left, tmp)
                    square_divided(bf, ay, SCALE, zy2, i, j, left, tmp)
                    count_over(bf, [zx2, zy2], 4 * SCALE + 1, e2, i, left, tmp)
                    with bf.if_zero(e2):
                        # u = |zx + zy|, v = |zx - zy|, in t as a scratch sum
                        bf.copy(zx, t, tmp)
                        bf.copy(zy, t, tmp)
                        bf.absolute(t, u, p, n3, tmp)
                        bf.clear(t)
                        bf.copy(zx, t, tmp)
                        bf.copy(zy, t, tmp, factor=-1)
                        bf.absolute(t, v, p, n3, tmp)
                        bf.clear(t)
                        square_divided(bf, u, 2 * SCALE, a, i, j, left, tmp)
                        square_divided(bf, v, 2 * SCALE, b, i, j, left, tmp)
                        bf.clear(u)
                        bf.clear(v)
                        bf.clear(zy)
                        bf.move(a, (zy, 1))
                        bf.move(b, (zy, -1))
                        bf.copy(cy, zy, tmp)
                        bf.clear(zx)
                        bf.copy(zx2, zx, tmp)
                        bf.copy(zy2, zx, tmp, factor=-1)
                        bf.copy(cx, zx, tmp)
                        bf.add(k, 1)
                        bf.add(rest, -1)
                        bf.add(go, 1)
                        with bf.if_zero(rest):
                            bf.clear(go)
                    bf.clear(e2)
                    bf.clear(zx2)
                    bf.clear(zy2)
                bf.clear(e)
                bf.clear(ax)
                bf.clear(ay)
            # The pixel: the palette entry of the iterations done.
            bf.copy(k, t, tmp)
            for ch in PALETTE:
                with bf.if_zero(t):
                    bf.print_text(out, ch)
                bf.add(t, -1)
            bf.clear(t)
            bf.clear(k)
            bf.clear(rest)
            bf.clear(zx)
            bf.clear(zy)
            bf.add(cx, DX)
        bf.print_text(out, "\n")
        bf.add(cy, DY)
    return bf.code()
