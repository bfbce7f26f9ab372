"""Nested counting loops: a sum over three nested ranges, in 16 bits."""

from bfgen import Bf
from bfdecimal import print16

TITLE = "Nested counting loops summing i times j over three ranges in 16 bits"
OUTER, MIDDLE, INNER = 30, 40, 20


def expected():
    lines = []
    total = 0
    for i in range(OUTER, 0, -1):
        for j in range(MIDDLE, 0, -1):
            for _ in range(INNER):
                total = (total + i * j) & 0xFFFF
        lines.append(total)
    return "".join("%d\n" % t for t in lines[::10])


def program():
    bf = Bf()
    i, j, k, n, tmp, high, out = bf.cells(7)
    low, report = bf.triple(), bf.triple()
    scratch = bf.cells(20)
    bf.add(i, OUTER)
    bf.add(report, 1)
    with bf.loop(i):
        bf.add(j, MIDDLE)
        with bf.loop(j):
            bf.add(k, INNER)
            with bf.loop(k):
                # total += i * j, one unit at a time
                with bf.repeat(i, n, tmp):
                    with bf.repeat(j, tmp, out):
                        bf.add(low, 1)
                        with bf.if_zero(low):
                            bf.add(high, 1)
                bf.add(k, -1)
            bf.add(j, -1)
        # every tenth outer round, the total so far
        bf.add(report, -1)
        with bf.if_zero(report):
            print16(bf, high, low, scratch)
            bf.print_text(out, "\n")
            bf.add(report, 10)
        bf.add(i, -1)
    bf.clear(report)
    return bf.code()
