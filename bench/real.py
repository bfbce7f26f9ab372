#!/usr/bin/env python3
"""Programs that look like real ones: hexdelta against its peers.

The brainfuck programs of bench/real/ run three ways in one run, alternating
over the rounds: translated (NAME.hex, made by hexdelta-asm --from-bf) on
hexdelta (build A, and build B when given, e.g. the plain build), and on
hexdelta-run with the block interpreter alone; as they are
on bench_bf_peer, an optimising interpreter; and translated to C by
bench_bf_peer --to-c and compiled here with the system's cc -O2, the native
ceiling. Programs written in the assembler (NAME.hda, assembled here) run on
hexdelta alone. Every run's output is checked against manifest.json.

Prints median seconds per program and way, the ratios hexdelta/peer and
hexdelta/native, and their geometric means. Exit status: 0 when every run
wrote what it must, 1 when one did not, 2 on a usage error.
With --check it only checks that each NAME.hex is what the translator makes.
"""

import argparse
import hashlib
import json
import math
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
REAL = os.path.join(REPO, "bench", "real")
BUILD = os.path.join(REPO, "build", "release")
HEADER = "Executing {}\r\n\r\n"
FOOTER = b"\r\n\r\nExecution complete.\r\n>"


def parse_args(argv):
    p = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--a", default=os.path.join(BUILD, "hexdelta"), help="hexdelta A")
    p.add_argument("--b", help="hexdelta B, e.g. build/plain/hexdelta")
    p.add_argument("--peer", default=os.path.join(BUILD, "bench", "bench_bf_peer"))
    p.add_argument("--asm", default=os.path.join(BUILD, "tools", "hexdelta-asm"))
    p.add_argument("--run", default=os.path.join(BUILD, "tools", "hexdelta-run"),
                   help="hexdelta-run, for the block interpreter's row and the time "
                   "the native tier takes to compile")
    p.add_argument("--cc", default="cc", help="C compiler for the native rows")
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--only", help="comma-separated program names")
    p.add_argument("--check", action="store_true",
                   help="only check that the translations are current")
    args = p.parse_args(argv)
    if args.rounds < 1:
        p.error("--rounds must be at least 1")
    return args


def run(argv, stdin_path, stdout_path, max_output):
    """A run that goes astray ends by SIGXFSZ past max_output bytes instead of
    filling the disk."""
    def limit_output():
        resource.setrlimit(resource.RLIMIT_FSIZE, (max_output, max_output))

    with open(stdin_path, "rb") as stdin, open(stdout_path, "wb") as stdout:
        start = time.perf_counter()
        status = subprocess.call(argv, stdin=stdin, stdout=stdout,
                                 stderr=subprocess.DEVNULL, preexec_fn=limit_output)
        return time.perf_counter() - start, status


def digest(data):
    return len(data), hashlib.sha256(data).hexdigest()


class Way:
    """One way of running one program, and the bytes it must write."""

    def __init__(self, label, argv, prefix=b"", suffix=b""):
        self.label = label
        self.argv = argv
        self.prefix = prefix
        self.suffix = suffix
        self.times = []
        self.failure = None

    def measure(self, expect, stdin_path, out_path):
        if self.failure:
            return
        room = expect[0] + len(self.prefix) + len(self.suffix) + (1 << 20)
        seconds, status = run(self.argv, stdin_path, out_path, room)
        with open(out_path, "rb") as f:
            data = f.read()
        if status != 0:
            self.failure = "exit status %d" % status
        elif not (data.startswith(self.prefix) and data.endswith(self.suffix)):
            self.failure = "wrong frame around the output"
        elif digest(data[len(self.prefix):len(data) - len(self.suffix)]) != expect:
            self.failure = "wrong output"
        else:
            self.times.append(seconds)

    def median(self):
        return statistics.median(self.times) if self.times and not self.failure else None


def hexdelta_way(label, exe, program):
    return Way(label, [exe, program], HEADER.format(program).encode(), FOOTER)


def translate(asm, entry, path):
    flag = ["--from-bf"] if entry["source"].endswith(".b") else []
    made = subprocess.run([asm] + flag + [os.path.join(REAL, entry["source"]), "-o", path],
                          stderr=subprocess.PIPE, text=True)
    if made.returncode != 0:
        sys.exit("real.py: %s: %s" % (entry["source"], made.stderr.strip()))


def check_translations(args, manifest, tmp):
    stale = []
    for name, entry in manifest.items():
        if not entry["source"].endswith(".b"):
            continue
        fresh = os.path.join(tmp, name + ".hex")
        translate(args.asm, entry, fresh)
        with open(fresh, "rb") as a, open(os.path.join(REAL, name + ".hex"), "rb") as b:
            if a.read() != b.read():
                stale.append(name)
    if stale:
        print("real.py: out of date: %s (run bench/real/make_programs.py)" % ", ".join(stale))
        return 1
    print("real.py: %d translations are current" % len(manifest))
    return 0


def ways_for(args, name, entry, tmp):
    ways = []
    if entry["source"].endswith(".b"):
        program = os.path.join(REAL, name + ".hex")
    else:
        program = os.path.join(tmp, name + ".hex")
        translate(args.asm, entry, program)
    ways.append(hexdelta_way("hexdelta", args.a, program))
    if args.b:
        ways.append(hexdelta_way("hexdelta B", args.b, program))
    ways.append(Way("blocks", [args.run, program, "--engine", "blocks"]))
    if entry["source"].endswith(".b"):
        source = os.path.join(REAL, entry["source"])
        ways.append(Way("peer", [args.peer, source]))
        c_path = os.path.join(tmp, name + ".c")
        with open(c_path, "wb") as c:
            subprocess.check_call([args.peer, "--to-c", source], stdout=c)
        native = os.path.join(tmp, name + ".native")
        subprocess.check_call([args.cc, "-O2", "-o", native, c_path])
        ways.append(Way("native", [native]))
    return ways


def compile_seconds(args, program, stdin_path):
    """What the native tier's compiling took in one run of hexdelta-run
    (--stats), or None where the build has no native tier."""
    with open(stdin_path, "rb") as stdin:
        done = subprocess.run([args.run, program, "--engine", "native", "--stats"],
                              stdin=stdin, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        return None
    for line in done.stderr.splitlines():
        if line.startswith("chains compiled: "):
            return float(line.split(" in ")[-1].split()[0])
    return None


def fmt(seconds):
    return "%9.3f" % seconds if seconds is not None else "        -"


def ratio(a, b):
    return a / b if a is not None and b is not None else None


def main(argv):
    args = parse_args(argv)
    with open(os.path.join(REAL, "manifest.json")) as f:
        manifest = json.load(f)
    if args.only:
        names = args.only.split(",")
        unknown = [n for n in names if n not in manifest]
        if unknown:
            print("real.py: unknown program: " + ", ".join(unknown), file=sys.stderr)
            return 2
        manifest = {n: manifest[n] for n in names}
    with tempfile.TemporaryDirectory(prefix="hexdelta-real-") as tmp:
        if args.check:
            return check_translations(args, manifest, tmp)
        stdin_path = os.path.join(tmp, "stdin")
        with open(stdin_path, "wb") as f:
            f.write(b"\n")  # answers the closing prompt
        out_path = os.path.join(tmp, "out")
        rows = []
        for name, entry in manifest.items():
            expect = (entry["output_length"], entry["output_sha256"])
            ways = ways_for(args, name, entry, tmp)
            for _ in range(args.rounds):
                for way in ways:
                    way.measure(expect, stdin_path, out_path)
            compiling = compile_seconds(args, ways[0].argv[-1], stdin_path)
            rows.append((name, {w.label: w for w in ways}, compiling))
        return report(args, rows)


def report(args, rows):
    labels = ["hexdelta"] + (["hexdelta B"] if args.b else []) + ["blocks", "peer", "native"]
    print("median seconds over %d rounds; blocks: hexdelta-run --engine blocks; "
          "compile: the native tier's compiling in hexdelta-run --engine native, "
          "and its share of hexdelta's time" % args.rounds)
    print("%-10s" % "program" + "".join("%11s" % l for l in labels) +
          "%11s%11s%11s" % ("hd/peer", "hd/native", "hd/blocks") +
          ("%11s" % "B/peer" if args.b else "") + "%11s%10s" % ("compile", "compile%"))
    failed = False
    ratios = {"hd/peer": [], "hd/native": [], "hd/blocks": [], "B/peer": []}
    for name, ways, compiling in rows:
        medians = {l: ways[l].median() if l in ways else None for l in labels}
        line = "%-10s" % name + "".join("  " + fmt(medians[l]) for l in labels)
        for key, top, bottom in (("hd/peer", "hexdelta", "peer"),
                                 ("hd/native", "hexdelta", "native"),
                                 ("hd/blocks", "hexdelta", "blocks"),
                                 ("B/peer", "hexdelta B", "peer")):
            if key == "B/peer" and not args.b:
                continue
            r = ratio(medians[top], medians[bottom])
            if r is not None:
                ratios[key].append(r)
            line += "%11s" % ("%.2fx" % r if r is not None else "-")
        share = ratio(compiling, medians["hexdelta"])
        line += "%11s" % ("%.4f" % compiling if compiling is not None else "-")
        line += "%10s" % ("%.2f%%" % (100 * share) if share is not None else "-")
        print(line)
        for w in ways.values():
            if w.failure:
                failed = True
                print("  %s %s FAIL: %s" % (name, w.label, w.failure))
    for key, values in ratios.items():
        if values:
            mean = math.exp(sum(math.log(v) for v in values) / len(values))
            print("geometric mean %s: %.2fx over %d programs" % (key, mean, len(values)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
