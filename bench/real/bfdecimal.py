"""Writing a 16-bit number (two cells, high and low) in decimal."""

DIGITS = 5


def print16(bf, high, low, scratch):
    """Writes high * 256 + low in decimal without leading zeros; high and low
    are kept. `scratch` holds 5 triples and 5 more cells, all 0."""
    left = [scratch[3 * i] for i in range(DIGITS)]  # countdowns from 10, ones first
    wh, wl, k, tmp, out = scratch[3 * DIGITS:3 * DIGITS + 5]
    for cell in left:
        bf.add(cell, 10)

    def unit(i=0):
        bf.add(left[i], -1)
        with bf.if_zero(left[i]):
            bf.add(left[i], 10)
            if i + 1 < DIGITS:
                unit(i + 1)

    bf.copy(high, wh, tmp)
    bf.copy(low, wl, tmp)
    bf.units16(wh, wl, k, unit)
    # Digit i is 10 - left; written from the highest once one was not 0.
    started = wh
    for i in reversed(range(DIGITS)):
        digit = left[i]
        bf.move(digit, (tmp, -1))
        bf.add(tmp, 10)
        bf.copy(tmp, out, digit)
        with bf.once_if(out):
            bf.set(started, 1)
        if i == 0:
            bf.set(started, 1)
        bf.copy(started, k, out)
        with bf.once_if(k):
            bf.print_digit(tmp)
        bf.clear(tmp)
    bf.clear(started)
