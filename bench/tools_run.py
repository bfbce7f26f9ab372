#!/usr/bin/env python3
"""The tracer's --summary against hexdelta-run on the same programs.

Both run the program on the fast engine; the tracer only adds its bookkeeping
around the engine's calls, so its time should stay close to the runner's
(the aim: under twice). Runs the runner and the tracer alternately over
several rounds on programs of the benchmark manifest (the ones the build
assembles into build/release/bench), checks that both write the manifest's
output and count its steps, and prints median seconds, steps/s and the ratio.

  tools_run.py [--tools DIR] [--bench-dir DIR] [--only NAMES] [--rounds N]

Exit status: 0 when every run did what it must, 1 when one did not, 2 on a
usage error.
"""

import argparse
import hashlib
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_TOOLS = os.path.join(REPO, "build", "release", "tools")
DEFAULT_BENCH_DIR = os.path.join(REPO, "build", "release", "bench")
# The long programs that read nothing: about 0.4 to 0.9 G steps each.
DEFAULT_ONLY = "compute,sweep_right,sweep_left"


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--tools", default=DEFAULT_TOOLS,
                   help="folder with hexdelta-run and hexdelta-trace (default %(default)s)")
    p.add_argument("--bench-dir", default=DEFAULT_BENCH_DIR,
                   help="folder with manifest.json and programs/ (default %(default)s)")
    p.add_argument("--only", default=DEFAULT_ONLY,
                   help="comma-separated benchmark names (default %(default)s)")
    p.add_argument("--rounds", type=int, default=3, help="rounds (default 3)")
    args = p.parse_args(argv)
    if args.rounds < 1:
        p.error("--rounds must be at least 1")
    return args


def timed(argv, out_path):
    """Runs argv with no input; returns (seconds, exit status, stderr text)."""
    with open(os.devnull, "rb") as fin, open(out_path, "wb") as fout:
        start = time.perf_counter()
        run = subprocess.run(argv, stdin=fin, stdout=fout, stderr=subprocess.PIPE)
        seconds = time.perf_counter() - start
    return seconds, run.returncode, run.stderr.decode("utf-8", "replace")


def check(name, tool, status, err, out_path, entry, steps_line):
    """A failure's description, or None when the run wrote and counted right."""
    if status != 0:
        return "%s %s: exit status %d: %s" % (name, tool, status, err.strip()[:200])
    with open(out_path, "rb") as f:
        data = f.read()
    if len(data) != entry["outLen"] or hashlib.sha256(data).hexdigest() != entry["outSha256"]:
        return "%s %s: the output differs from the manifest's" % (name, tool)
    if steps_line not in err.splitlines():
        return "%s %s: no line '%s' in: %s" % (name, tool, steps_line, err.strip()[:200])
    return None


def main(argv):
    args = parse_args(argv)
    runner = os.path.join(args.tools, "hexdelta-run")
    tracer = os.path.join(args.tools, "hexdelta-trace")
    for tool in (runner, tracer):
        if not os.access(tool, os.X_OK):
            print("tools_run.py: %s not found (build the release preset, or pass --tools)"
                  % tool, file=sys.stderr)
            return 2
    manifest_path = os.path.join(args.bench_dir, "manifest.json")
    try:
        with open(manifest_path, encoding="utf-8") as f:
            entries = {e["name"]: e for e in json.load(f)["benchmarks"]}
    except OSError as e:
        print("tools_run.py: cannot read %s: %s" % (manifest_path, e), file=sys.stderr)
        return 2
    names = [n for n in args.only.split(",") if n]
    for name in names:
        entry = entries.get(name)
        if entry is None or "stdinGz" in entry or "source" not in entry:
            print("tools_run.py: no program %s that reads nothing in %s" % (name, manifest_path),
                  file=sys.stderr)
            return 2

    failures = []
    print("%-14s %-26s %9s %11s" % ("benchmark", "tool", "seconds", "steps/s"))
    with tempfile.TemporaryDirectory(prefix="hexdelta-tools-bench-") as tmp:
        out_path = os.path.join(tmp, "out")
        for name in names:
            entry = entries[name]
            source = os.path.join(args.bench_dir, entry["source"])
            steps = entry["steps"]
            runs = {
                "hexdelta-run": ([runner, source, "--stats"], "steps: %d" % steps),
                "hexdelta-trace --summary": ([tracer, "--summary", source],
                                             "steps: %d (halted)" % steps),
            }
            seconds = {tool: [] for tool in runs}
            for _ in range(args.rounds):
                for tool, (argv_, steps_line) in runs.items():
                    s, status, err = timed(argv_, out_path)
                    failure = check(name, tool, status, err, out_path, entry, steps_line)
                    if failure:
                        failures.append(failure)
                    else:
                        seconds[tool].append(s)
            medians = {}
            for tool, series in seconds.items():
                if not series:
                    print("%-14s %-26s %9s" % (name, tool, "FAIL"))
                    continue
                medians[tool] = statistics.median(series)
                print("%-14s %-26s %9.3f %11.3g" % (name, tool, medians[tool],
                                                    steps / medians[tool]))
            if len(medians) == 2:
                print("%-14s %-26s %9.2f" % (name, "tracer / runner", medians[
                    "hexdelta-trace --summary"] / medians["hexdelta-run"]))
    for failure in failures:
        print("FAIL " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
