"""Trial division of a few 16-bit numbers, each division by counting."""

from bfgen import Bf
from bfdecimal import print16

TITLE = "Factors of a few 16 bit numbers by trial division"
NUMBERS = [60000, 51051, 32767, 65535, 62773]


def expected():
    out = []
    for n in NUMBERS:
        m, d, factors = n, 2, []
        while d < 256 and m > 1:
            if m % d == 0:
                factors.append(d)
                m //= d
            else:
                d += 1
        if m > 1:
            factors.append(m)
        out.append("%d:%s\n" % (n, "".join(" %d" % f for f in factors)))
    return "".join(out)


def program():
    bf = Bf()
    mh, ml, wh, wl, qh, d, k, go, tmp, zero, out, t2 = bf.cells(12)
    left, z, low, ge2, ql = (bf.triple() for _ in range(5))
    scratch = bf.cells(20)

    def end_above_one_test():
        """The end of the test m > 1: ge2 cleared when low, the low cell less
        1, is 0, and set again when the high cell is not; low ends 0."""
        with bf.if_zero(low):
            bf.clear(ge2)
        bf.clear(low)
        bf.copy(mh, tmp, t2)
        with bf.once_if(tmp):
            bf.set(ge2, 1)

    for n in NUMBERS:
        bf.add(mh, n >> 8)
        bf.add(ml, n & 255)
        print16(bf, mh, ml, scratch)
        bf.print_text(out, ":")
        bf.add(d, 2)
        bf.add(go, 1)
        with bf.loop(go):
            bf.clear(go)
            # q = m // d by counting m units, with `left` counting down from d
            bf.copy(d, left, tmp)
            bf.copy(mh, wh, tmp)
            bf.copy(ml, wl, tmp)

            def unit():
                bf.add(left, -1)
                with bf.if_zero(left):
                    bf.copy(d, left, tmp)
                    bf.add(ql, 1)
                    with bf.if_zero(ql):
                        bf.add(qh, 1)

            bf.units16(wh, wl, k, unit)
            # d divides m when the countdown is back at d
            bf.copy(d, z, tmp, factor=-1)
            bf.move(left, (z, 1))
            bf.add(t2, 1)
            with bf.if_zero(z):
                bf.clear(t2)
                bf.print_text(out, " ")
                print16(bf, zero, d, scratch)
                bf.clear(mh)
                bf.clear(ml)
                bf.move(qh, (mh, 1))
                bf.move(ql, (ml, 1))
            bf.clear(z)
            with bf.once_if(t2):
                bf.add(d, 1)
            bf.clear(qh)
            bf.clear(ql)
            # go on while d has not wrapped to 0 and m > 1
            bf.copy(ml, low, tmp)
            bf.add(ge2, 1)
            with bf.if_zero(low):
                bf.clear(ge2)
            bf.add(low, -1)
            end_above_one_test()
            bf.copy(d, low, tmp)
            with bf.if_zero(low):
                bf.clear(ge2)
            bf.clear(low)
            bf.move(ge2, (go, 1))
        # what is left above 1 is a prime above 255
        bf.copy(ml, low, tmp)
        bf.add(low, -1)
        bf.add(ge2, 1)
        end_above_one_test()
        with bf.once_if(ge2):
            bf.print_text(out, " ")
            print16(bf, mh, ml, scratch)
        bf.print_text(out, "\n")
        bf.clear(mh)
        bf.clear(ml)
        bf.clear(d)
    return bf.code()
