#!/usr/bin/env python3
"""Writes docs/library.md from the comments of the assembler's library.

    python3 tools/library_doc.py           # writes the page
    python3 tools/library_doc.py --check   # fails if the page is not current

The page takes its introduction from the leading comment of std.hda, then a
section for each file std.hda includes, in that order: the file's leading
comment, then every routine's ";;" comment, which is its call on the first
line, what it does, and lines "cells:", "scratch:" and "steps:". A macro
without one is a helper, named at the end of its file's section.
"""

import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIB = os.path.join(ROOT, "tools", "asm", "lib")
PAGE = os.path.join(ROOT, "docs", "library.md")
FIELDS = ("cells", "scratch", "steps")


def leading_comment(lines):
    """The "; " lines at the top of a file, as paragraphs and list items."""
    text = []
    for line in lines:
        if not line.startswith(";") or line.startswith(";;"):
            break
        text.append(line[2:] if line.startswith("; ") else "")
    return "\n".join(text).strip()


def routines(lines):
    """Each ";;" block that comes right before a macro, and the names of the
    macros without one, the file's helpers."""
    found = []
    helpers = []
    block = []
    for line in lines:
        if line.startswith(";; "):
            block.append(line[3:])
            continue
        if line.startswith("macro "):
            if block:
                found.append(block)
            else:
                helpers.append(line.split()[1])
        block = []
    return found, helpers


def routine_text(block):
    call, rest = block[0], block[1:]
    about = []
    fields = {}
    for line in rest:
        key = line.split(":", 1)[0]
        if key in FIELDS and ":" in line:
            fields[key] = line.split(":", 1)[1].strip()
        elif fields:
            raise SystemExit("library_doc.py: a line after the fields of '%s': %s" % (call, line))
        else:
            about.append(line)
    missing = [f for f in FIELDS if f not in fields]
    if missing:
        raise SystemExit("library_doc.py: '%s' says nothing of %s" % (call, ", ".join(missing)))
    out = ["### `%s`" % call, "", " ".join(about), ""]
    steps, _, note = fields["steps"].partition(" (")
    if not steps.startswith("at most "):
        raise SystemExit("library_doc.py: the steps of '%s' are not 'at most ...'" % call)
    fields["steps"] = "at most `%s`" % steps[8:] + (" (" + note if note else "")
    out += ["- %s: %s" % (f.capitalize(), fields[f]) for f in FIELDS]
    return "\n".join(out) + "\n"


def page():
    with open(os.path.join(LIB, "std.hda")) as f:
        std = f.read().splitlines()
    parts = [
        "# The assembler's standard library",
        "",
        "<!-- Made by tools/library_doc.py from the comments in tools/asm/lib/; "
        "edit those, then run it. -->",
        "",
        leading_comment(std),
        "",
    ]
    for name in re.findall(r'^include "([^"]+)"', "\n".join(std), re.M):
        with open(os.path.join(LIB, name)) as f:
            lines = f.read().splitlines()
        parts += ["## %s" % name, "", leading_comment(lines), ""]
        found, helpers = routines(lines)
        for block in found:
            parts.append(routine_text(block))
        if helpers:
            parts += ["Its helpers, whose names a program cannot give its own macros: %s."
                      % ", ".join("`%s`" % h for h in helpers), ""]
    return "\n".join(parts).rstrip() + "\n"


def main(argv):
    if argv not in ([], ["--check"]):
        print("usage: library_doc.py [--check]", file=sys.stderr)
        return 2
    text = page()
    if not argv:
        with open(PAGE, "w") as f:
            f.write(text)
        return 0
    with open(PAGE) as f:
        current = f.read() == text
    if not current:
        print("docs/library.md is not current: run python3 tools/library_doc.py",
              file=sys.stderr)
    return 0 if current else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
