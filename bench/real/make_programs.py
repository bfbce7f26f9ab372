#!/usr/bin/env python3
"""Writes the brainfuck benchmark programs and their expected outputs.

    python3 bench/real/make_programs.py

writes NAME.b for each program, manifest.json with the length and SHA-256 of
what each must write, worked out here in Python, not by running it, and the
translations NAME.hex with hexdelta-asm --from-bf (the release build's, or
the one given as the first argument).
"""

import hashlib
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import factor  # noqa: E402
import fractal  # noqa: E402
import hanoi  # noqa: E402
import nested  # noqa: E402
import sort  # noqa: E402

PROGRAMS = {
    "factor": factor,
    "fractal": fractal,
    "hanoi": hanoi,
    "nested": nested,
    "sort": sort,
}
LINE = 72


def main(argv):
    repo = os.path.dirname(os.path.dirname(HERE))
    asm = argv[0] if argv else os.path.join(repo, "build", "release", "tools", "hexdelta-asm")
    manifest = {}
    for name, module in PROGRAMS.items():
        code = module.program()
        output = module.expected().encode()
        with open(os.path.join(HERE, name + ".b"), "w") as f:
            assert not set(module.TITLE) & set("+-<>.,[]"), name
            f.write(module.TITLE + "\n")
            for i in range(0, len(code), LINE):
                f.write(code[i:i + LINE] + "\n")
        subprocess.check_call([asm, "--from-bf", os.path.join(HERE, name + ".b"),
                               "-o", os.path.join(HERE, name + ".hex")])
        manifest[name] = {
            "source": name + ".b",
            "output_length": len(output),
            "output_sha256": hashlib.sha256(output).hexdigest(),
        }
    # Written in the assembler: the row sums of a times table, a and b from
    # 200 down to 1, modulo 256.
    table = "".join("%d " % (a * sum(range(1, 201)) % 256) for a in range(200, 0, -1))
    output = (table + "\n").encode()
    manifest["table"] = {
        "source": "table.hda",
        "output_length": len(output),
        "output_sha256": hashlib.sha256(output).hexdigest(),
    }
    with open(os.path.join(HERE, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=2, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    main(sys.argv[1:])
