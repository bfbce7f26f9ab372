"""A small builder of brainfuck programs: named cells, moves, copies, tests.

The builder keeps track of the data pointer, so code is written in terms of
cells; code that works on a moving frame (a stack, an array) is written
relative to the frame and uses `shift` when the frame moves.
"""

import contextlib


class Bf:
    def __init__(self):
        self.parts = []
        self.ptr = 0
        self.free = 0

    def code(self):
        return "".join(self.parts)

    def emit(self, text):
        self.parts.append(text)

    # Cells -----------------------------------------------------------------
    def cells(self, count):
        first = self.free
        self.free += count
        return list(range(first, first + count)) if count > 1 else first

    def triple(self):
        """A cell with two zero cells after it, as `if_zero` needs."""
        return self.cells(3)[0]

    def go(self, cell):
        step = cell - self.ptr
        self.emit(">" * step if step > 0 else "<" * -step)
        self.ptr = cell

    def shift(self, cells):
        """Tells the builder that the code emitted moved the pointer."""
        self.ptr -= cells

    # Arithmetic --------------------------------------------------------------
    def add(self, cell, n):
        n %= 256
        if n == 0:
            return
        self.go(cell)
        self.emit("+" * n if n <= 128 else "-" * (256 - n))

    def clear(self, cell):
        self.go(cell)
        self.emit("[-]")

    def set(self, cell, n):
        self.clear(cell)
        self.add(cell, n)

    @contextlib.contextmanager
    def loop(self, cell):
        """While the cell is not 0; the body ends where it began."""
        self.go(cell)
        self.emit("[")
        yield
        self.go(cell)
        self.emit("]")

    @contextlib.contextmanager
    def repeat(self, src, counter, tmp):
        """Runs the body src times, src kept; counter and tmp must be 0 and
        end 0."""
        self.copy(src, counter, tmp)
        with self.loop(counter):
            self.add(counter, -1)
            yield

    def units16(self, high, low, k, unit):
        """Calls unit() once for each of high * 256 + low units; high and low
        end 0, and k must be 0 and ends 0."""
        with self.loop(high):
            self.add(high, -1)
            unit()
            self.add(k, -1)
            with self.loop(k):
                unit()
                self.add(k, -1)
        with self.loop(low):
            self.add(low, -1)
            unit()

    def move(self, src, *targets):
        """Adds src times each factor to each target; src ends 0."""
        with self.loop(src):
            self.add(src, -1)
            for cell, factor in targets:
                self.add(cell, factor)

    def copy(self, src, dst, tmp, factor=1):
        """dst += factor * src; tmp must be 0 and stays 0."""
        self.move(src, (dst, factor), (tmp, 1))
        self.move(tmp, (src, 1))

    @contextlib.contextmanager
    def if_zero(self, x):
        """Runs the body when x, the first of a triple, is 0; x is kept."""
        flag = x + 1
        self.add(flag, 1)
        self.go(x)
        self.emit("[>-]>[<")
        self.ptr = x
        yield
        self.go(x)
        self.emit(">->]<<")
        self.ptr = x

    @contextlib.contextmanager
    def once_if(self, cell):
        """Runs the body when the cell is not 0, then clears the cell."""
        with self.loop(cell):
            yield
            self.clear(cell)

    def print_text(self, cell, text):
        """Writes the text from a zero cell, which ends 0 again."""
        value = 0
        for ch in text:
            self.add(cell, ord(ch) - value)
            value = ord(ch)
            self.emit(".")
        self.add(cell, -value)

    def print_digit(self, cell):
        self.add(cell, 48)
        self.emit(".")
        self.add(cell, -48)

    # Counting ----------------------------------------------------------------
    def countdown_unit(self, left, reset, count, tmp):
        """One unit into a divider: left -= 1; at 0, left = reset, count += 1.

        `left` is the first of a triple; `reset` is a cell holding the
        divisor (kept), or an int."""
        self.add(left, -1)
        with self.if_zero(left):
            if isinstance(reset, int):
                self.add(left, reset)
            else:
                self.copy(reset, left, tmp)
            self.add(count, 1)

    def absolute(self, x, r, p, n_triple, tmp):
        """r += |x| for x taken as a signed byte; x is kept; p, the triple and
        tmp must be 0 and end 0."""
        n = n_triple
        self.copy(x, p, tmp)
        self.copy(x, n, tmp, factor=-1)
        with self.loop(p):
            self.add(p, -1)
            self.add(r, 1)
            self.add(n, -1)
            with self.if_zero(n):
                self.clear(p)
        self.clear(n)
