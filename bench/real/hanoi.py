"""The towers of Hanoi, recursive, with the recursion stack on the tape.

Each stack frame is a task: solve n disks from peg a to peg b by c, or write
the move a->b. The loop takes the top task, replaces it by what it becomes,
then finds the new top by scanning the frames' live marks.
"""

from bfgen import Bf

TITLE = "The towers of Hanoi with the recursion stack on the tape"

DISKS = 18
WIDTH = 13  # live, kind, n, a, b, c, triple, triple, tmp
LIVE, KIND, N, A, B, C, X1, X2, T = 0, 1, 2, 3, 4, 5, 6, 9, 12


def expected():
    out = []

    def solve(n, a, b, c):
        if n == 0:
            return
        solve(n - 1, a, c, b)
        out.append("%d->%d\n" % (a, b))
        solve(n - 1, c, b, a)

    solve(DISKS, 1, 3, 2)
    return "".join(out)


def program():
    bf = Bf()
    first = WIDTH  # frame 0 stays empty: the bottom of the stack
    bf.add(first + LIVE, 1)
    bf.add(first + N, DISKS)
    bf.add(first + A, 1)
    bf.add(first + B, 3)
    bf.add(first + C, 2)
    bf.go(first)
    bf.emit("[")
    bf.ptr = 0  # from here on, cells are offsets from the top frame
    up1, up2 = WIDTH, 2 * WIDTH
    bf.copy(KIND, X1, T)
    with bf.if_zero(X1):  # solve n from a to b by c
        bf.copy(N, X2, T)
        with bf.if_zero(X2):  # nothing to do: drop the task
            bf.clear(LIVE)
            bf.clear(A)
            bf.clear(B)
            bf.clear(C)
        with bf.once_if(X2):
            # first solve n-1 from a to c, then move a->b, then n-1 from c to b
            bf.copy(N, up2 + N, T)
            bf.add(N, -1)
            bf.add(up2 + N, -1)
            bf.copy(A, up2 + A, T)
            bf.copy(A, up1 + A, T)
            bf.copy(B, up2 + C, T)
            bf.copy(B, up1 + B, T)
            bf.copy(C, up2 + B, T)
            bf.move(A, (T, 1))
            bf.move(C, (A, 1))
            bf.move(T, (C, 1))
            bf.add(up1 + LIVE, 1)
            bf.add(up1 + KIND, 1)
            bf.add(up2 + LIVE, 1)
    with bf.once_if(X1):  # write the move
        bf.print_digit(A)
        bf.print_text(T, "->")
        bf.print_digit(B)
        bf.print_text(T, "\n")
        bf.clear(LIVE)
        bf.clear(KIND)
        bf.clear(A)
        bf.clear(B)
    bf.go(LIVE)
    bf.emit("[" + ">" * WIDTH + "]" + "<" * WIDTH)  # to the new top
    bf.emit("]")
    return bf.code()
