#!/usr/bin/env python3
"""The benchmark files too large or too plain to keep: made afresh, the same
bytes every time, from a fixed pseudo-random sequence.

  generate.py input LINES OUT     number lines for the input benchmark, in
                                  every notation, the last one giving 0
  generate.py load BYTES BASE OUT BASE followed by a tail of digits, comments
                                  over many lines, capitals and other bytes,
                                  BYTES in all
"""

import random
import sys

BLANKS = [" ", "\t", "\v", "\f", "  "]


def number_line(rnd):
    """One line whose number is not 0 modulo 256."""
    while True:
        value = rnd.randrange(-100000, 100000)
        if value % 256 != 0:
            break
    sign = "-" if value < 0 else rnd.choice(["", "", "+"])
    magnitude = abs(value)
    notation = rnd.randrange(4)
    if notation == 0:
        digits = "%" + format(magnitude, "b")
    elif notation == 1:
        digits = "$" + format(magnitude, rnd.choice(["x", "X"]))
    else:
        digits = str(magnitude)
    blanks = rnd.choice(BLANKS) if rnd.randrange(4) == 0 else ""
    tail = rnd.choice(["", "", " junk", "z", "\r"])
    end = "\r\n" if rnd.randrange(3) == 0 else "\n"
    return blanks + sign + digits + tail + end


def input_lines(count):
    rnd = random.Random(20261220)
    lines = [number_line(rnd) for _ in range(count - 1)]
    lines.append("0\n")
    return "".join(lines).encode("ascii")


def load_tail(rnd):
    kind = rnd.randrange(5)
    if kind == 0:
        return "".join(rnd.choice("0123456789abcdef") for _ in range(rnd.randrange(8, 80)))
    if kind == 1:
        return "".join(rnd.choice("0123456789ABCDEF") for _ in range(rnd.randrange(8, 80)))
    if kind == 2:
        lines = rnd.randrange(1, 4)
        return "/" + "\r\n".join("a comment, 0123 abc, line %d" % i for i in range(lines)) + "/"
    if kind == 3:
        return "".join(rnd.choice("ghijklmnopqrstuvwxyz .,;:!?-=") for _ in range(rnd.randrange(4, 40)))
    return "\n" if rnd.randrange(2) else "\r\n"


def load_source(size, base):
    rnd = random.Random(1048576)
    parts = [base]
    total = len(base)
    while total < size:
        piece = load_tail(rnd).encode("latin-1")
        if rnd.randrange(50) == 0:
            piece += bytes([rnd.randrange(128, 256)])
        parts.append(piece)
        total += len(piece)
    return b"".join(parts)[:size]


def main(argv):
    if len(argv) == 3 and argv[0] == "input":
        data = input_lines(int(argv[1]))
        out = argv[2]
    elif len(argv) == 4 and argv[0] == "load":
        with open(argv[2], "rb") as f:
            data = load_source(int(argv[1]), f.read())
        out = argv[3]
    else:
        print(__doc__, file=sys.stderr)
        return 2
    with open(out, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
