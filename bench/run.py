#!/usr/bin/env python3
"""Whole-process benchmarks of the hexdelta interpreter.

Runs the programs listed in the benchmark folder's manifest.json (by default
the one the build assembles from bench/programs) on build A
and, when given, build B, alternating A B A B over several rounds, checks the
whole standard output of every run, and prints median wall time, steps/s,
peak resident size and MB/s, the limit rows, then the A/B ratios.

Exit status: 0 when every run wrote what it must, 1 when one did not, 2 on a
usage error, 77 when the benchmark folder is missing.
"""

import argparse
import gzip
import hashlib
import json
import math
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Makes the inputs and large sources that manifests name by their size.
GENERATOR = os.path.join(REPO, "bench", "programs", "generate.py")
DEFAULT_A = os.path.join(REPO, "build", "release", "hexdelta")
DEFAULT_TOOLS = os.path.join(REPO, "build", "release", "bench")
DEFAULT_RUN = os.path.join(REPO, "build", "release", "tools", "hexdelta-run")

USAGE_STATUS = 2
MISSING_BENCH_DIR_STATUS = 77
CHUNK = 1 << 20
LOAD_COPIES = 64
# The line that answers the interpreter's closing ">" prompt.
CLOSING_LINE = b"\n"
FOOTER = b"\r\n\r\nExecution complete.\r\n>"


class Benchmark:
    """One row: what to run and what it must write."""

    def __init__(self, name, source, steps, out_len, out_sha256, stdin_gz=None,
                 stdin_sha256=None, copies=1, stdin_lines=None, source_size=None):
        self.name = name
        self.source = source  # absolute; for copies > 1, the concatenation made in tmp
        self.steps = steps
        self.out_len = out_len
        self.out_sha256 = out_sha256
        self.stdin_gz = stdin_gz
        self.stdin_sha256 = stdin_sha256
        self.copies = copies
        self.stdin_lines = stdin_lines  # generate this many number lines as stdin
        self.source_size = source_size  # generate the source: `source` and a tail
        self.one_copy = source
        self.stdin_path = None
        self.source_bytes = 0


def usage_error(message):
    print("run.py: " + message, file=sys.stderr)
    sys.exit(USAGE_STATUS)


def parse_args(argv):
    p = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--a", default=DEFAULT_A, help="interpreter A (default %(default)s)")
    p.add_argument("--b", help="interpreter B to compare with, e.g. build/plain/hexdelta")
    p.add_argument("--bench-dir",
                   help="folder with manifest.json, e.g. ../shared/bench (default: "
                        "the --tools folder, where the build puts the programs of "
                        "bench/programs)")
    p.add_argument("--run", default=DEFAULT_RUN,
                   help="hexdelta-run, for the time the native tier takes to compile "
                   "(default %(default)s; skipped when missing)")
    p.add_argument("--tools", default=DEFAULT_TOOLS,
                   help="folder with bench_measure_run and the limit programs "
                        "(default %(default)s)")
    p.add_argument("--rounds", type=int, help="rounds per build (default 5, --quick 2)")
    p.add_argument("--quick", action="store_true",
                   help="the short *_q variants and load_1m, fewer rounds")
    p.add_argument("--only", help="comma-separated benchmark names")
    p.add_argument("--no-limits", action="store_true", help="skip the limit rows")
    args = p.parse_args(argv)
    if args.rounds is None:
        args.rounds = 2 if args.quick else 5
    if args.rounds < 1:
        p.error("--rounds must be at least 1")
    if args.bench_dir is None:
        args.bench_dir = args.tools
    return args


def load_manifest(bench_dir):
    with open(os.path.join(bench_dir, "manifest.json"), encoding="utf-8") as f:
        manifest = json.load(f)
    benches = []
    for entry in manifest["benchmarks"]:
        stdin = entry.get("stdin")
        benches.append(Benchmark(
            entry["name"], os.path.join(bench_dir, entry["source"]), entry["steps"],
            entry["outLen"], entry["outSha256"],
            os.path.join(bench_dir, stdin) if stdin else None,
            entry.get("stdinSha256"), stdin_lines=entry.get("stdinLines"),
            source_size=entry.get("sourceSize")))
    one_mib = next((b for b in benches if b.name == "load_1m"), None)
    if one_mib is not None:
        benches.append(Benchmark("load_64m", one_mib.source, one_mib.steps,
                                 one_mib.out_len, one_mib.out_sha256,
                                 copies=LOAD_COPIES, source_size=one_mib.source_size))
    return benches


def select(benches, args):
    if args.only:
        wanted = [n.strip() for n in args.only.split(",") if n.strip()]
        by_name = {b.name: b for b in benches}
        unknown = [n for n in wanted if n not in by_name]
        if unknown:
            usage_error("unknown benchmark(s): " + ", ".join(unknown))
        return [by_name[n] for n in wanted]
    if args.quick:
        return [b for b in benches if b.name.endswith("_q") or b.name == "load_1m"]
    return [b for b in benches if not b.name.endswith("_q")]


def sha256_of_file(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(CHUNK), b""):
            h.update(chunk)
    return h.hexdigest()


def generate(*argv):
    subprocess.run([sys.executable, GENERATOR] + [str(a) for a in argv], check=True)


def prepare(bench, tmp):
    """Writes the benchmark's stdin file (and its generated or concatenated source)."""
    bench.stdin_path = os.path.join(tmp, bench.name + ".stdin")
    if bench.stdin_lines:
        generate("input", bench.stdin_lines, bench.stdin_path)
    with open(bench.stdin_path, "ab") as out:
        if bench.stdin_gz:
            with gzip.open(bench.stdin_gz, "rb") as src:
                shutil.copyfileobj(src, out, CHUNK)
    if bench.stdin_sha256 and sha256_of_file(bench.stdin_path) != bench.stdin_sha256:
        sys.exit("run.py: %s: the decompressed input has the wrong SHA-256" % bench.name)
    with open(bench.stdin_path, "ab") as out:
        out.write(CLOSING_LINE)
    if bench.source_size:
        bench.one_copy = os.path.join(tmp, bench.name + ".one.hex")
        generate("load", bench.source_size, bench.source, bench.one_copy)
        bench.source = bench.one_copy
    if bench.copies > 1:
        bench.source = os.path.join(tmp, bench.name + ".hex")
        with open(bench.one_copy, "rb") as f:
            data = f.read()
        with open(bench.source, "wb") as out:
            for _ in range(bench.copies):
                out.write(data)
    bench.source_bytes = os.path.getsize(bench.source)


def check_output(path, bench):
    """None when the file holds exactly what the run must write, else why not."""
    header = b"Executing " + os.fsencode(bench.source) + b"\r\n\r\n"
    size = os.path.getsize(path)
    want = len(header) + bench.out_len + len(FOOTER)
    if size != want:
        start = first_line(path)
        return "wrote %d bytes, expected %d%s" % (
            size, want, (" (first line: %s)" % start) if start else "")
    with open(path, "rb") as f:
        if f.read(len(header)) != header:
            return "wrong announcement line"
        h = hashlib.sha256()
        left = bench.out_len
        while left > 0:
            chunk = f.read(min(CHUNK, left))
            h.update(chunk)
            left -= len(chunk)
        if h.hexdigest() != bench.out_sha256:
            return "program output has the wrong SHA-256"
        if f.read() != FOOTER:
            return "wrong closing lines"
    return None


def describe_status(status):
    return "killed by signal %d" % -status if status < 0 else "exit status %d" % status


def first_line(path):
    with open(path, "rb") as f:
        return f.readline(200).decode("utf-8", "replace").rstrip()


def output_room(bench):
    """More than any right run writes: the output, its frame and the path."""
    return bench.out_len + (1 << 20)


def measure(tools, tmp, argv, stdin_path, max_output):
    """Runs argv with stdin from stdin_path; returns (seconds, KiB, exit status, out path).

    The child may write at most max_output bytes to any file: a run that goes
    astray ends by SIGXFSZ there instead of filling the disk."""
    out_path = os.path.join(tmp, "stdout")
    err_path = os.path.join(tmp, "stderr")
    result_path = os.path.join(tmp, "result")
    for path in (out_path, err_path, result_path):
        if os.path.exists(path):
            os.unlink(path)  # a fresh file each run: no truncation cost in the child
    with open(stdin_path, "rb") as fin, open(out_path, "wb") as fout, \
            open(err_path, "wb") as ferr:
        limits = resource.getrlimit(resource.RLIMIT_FSIZE)
        resource.setrlimit(resource.RLIMIT_FSIZE, (max_output, limits[1]))
        try:
            pid = os.posix_spawn(
            os.path.join(tools, "bench_measure_run"),
                ["bench_measure_run", result_path] + argv, os.environ,
                file_actions=[(os.POSIX_SPAWN_DUP2, fin.fileno(), 0),
                              (os.POSIX_SPAWN_DUP2, fout.fileno(), 1),
                              (os.POSIX_SPAWN_DUP2, ferr.fileno(), 2)])
        finally:
            resource.setrlimit(resource.RLIMIT_FSIZE, limits)
        _, status, _ = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("run.py: bench_measure_run failed: " + first_line(err_path))
    with open(result_path, encoding="ascii") as f:
        ns, kib, child_status = (int(x) for x in f.read().split())
    return ns / 1e9, kib, os.waitstatus_to_exitcode(child_status), out_path


class Series:
    """The runs of one benchmark on one build or limit program."""

    def __init__(self):
        self.seconds = []
        self.kib = []
        self.failure = None


def median_seconds(series):
    return statistics.median(series.seconds) if series.seconds else None


def run_interpreter(args, tmp, exe, bench, series):
    if series.failure:
        return
    seconds, kib, status, out = measure(args.tools, tmp, [exe, bench.source],
                                        bench.stdin_path, output_room(bench))
    why = check_output(out, bench)
    if why is None and status != 0:
        why = describe_status(status)
    if why:
        err = first_line(os.path.join(tmp, "stderr"))
        series.failure = why + ((" (stderr: %s)" % err) if err else "")
        return
    series.seconds.append(seconds)
    series.kib.append(kib)


def expected_digit_count(path, copies):
    with open(path, "rb") as f:
        data = f.read()
    # Between two "/" is a comment; the state carries from one copy to the next.
    parts = data.split(b"/")
    count = [0, 0]  # digits of one copy when it starts outside / inside a comment
    for start in (0, 1):
        for i, part in enumerate(parts):
            if (start + i) % 2 == 0:
                count[start] += sum(part.count(bytes([c])) for c in b"0123456789abcdefABCDEF")
    flips = (len(parts) - 1) % 2
    total, state = 0, 0
    for _ in range(copies):
        total += count[state]
        state ^= flips
    return total


def run_limit(args, tmp, bench, series, kind, expect):
    if series.failure:
        return
    if kind == "load":
        argv = [os.path.join(args.tools, "bench_count_digits"), bench.source]
    else:
        argv = [os.path.join(args.tools, "bench_write_bytes"), str(expect)]
    seconds, kib, status, out = measure(args.tools, tmp, argv, bench.stdin_path,
                                        output_room(bench))
    if status != 0:
        series.failure = describe_status(status)
    elif kind == "load" and first_line(out) != str(expect):
        series.failure = "counted %s digits, expected %d" % (first_line(out), expect)
    elif kind == "output" and os.path.getsize(out) != expect:
        series.failure = "wrote %d bytes, expected %d" % (os.path.getsize(out), expect)
    else:
        series.seconds.append(seconds)
        series.kib.append(kib)


def limit_kind(bench):
    """Which limit row a benchmark gets: its load or its output dominates."""
    if bench.name.startswith("load"):
        return "load"
    if bench.name.startswith("output"):
        return "output"
    return None


def fmt_rate(value):
    for scale, prefix in ((1e9, "G"), (1e6, "M"), (1e3, "k")):
        if value >= scale:
            return "%.2f %s" % (value / scale, prefix)
    return "%.0f" % value


def row(bench, label, series, limit=False):
    name = "%-13s %-12s" % (bench.name, label)
    if series.failure:
        return name + " FAIL: " + series.failure
    t = median_seconds(series)
    # A load run's few steps say nothing about the engine.
    timed_steps = not limit and limit_kind(bench) != "load"
    rate = fmt_rate(bench.steps / t) if timed_steps else "-"
    out_mb = "%.1f" % (bench.out_len / t / 1e6) if bench.out_len >= 1e6 else "-"
    load_mb = "%.1f" % (bench.source_bytes / t / 1e6) if bench.source_bytes >= 1e6 else "-"
    spread = (max(series.seconds) - min(series.seconds)) / t * 100
    return name + " %10.4f %7.1f %12s %9.1f %9s %9s" % (
        t, spread, rate, max(series.kib) / 1024.0, out_mb, load_mb)


def compiling(args, bench):
    """(chains, seconds) the native tier compiled in one run of the program
    by hexdelta-run --engine native --stats; None without a native tier."""
    with open(bench.stdin_path, "rb") as stdin:
        done = subprocess.run([args.run, bench.source, "--engine", "native", "--stats"],
                              stdin=stdin, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
    for line in done.stderr.splitlines():
        if line.startswith("chains compiled: "):
            return int(line.split()[2]), float(line.split(" in ")[-1].split()[0])
    return None


def geometric_mean(values):
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else None


def main(argv):
    args = parse_args(argv)
    if not os.path.isfile(os.path.join(args.bench_dir, "manifest.json")):
        print("run.py: no manifest.json in %s" % args.bench_dir, file=sys.stderr)
        return MISSING_BENCH_DIR_STATUS
    builds = [("A", os.path.abspath(args.a))]
    if args.b:
        builds.append(("B", os.path.abspath(args.b)))
    for _, exe in builds:
        if not os.access(exe, os.X_OK):
            usage_error("not an executable: " + exe)
    args.tools = os.path.abspath(args.tools)
    if not os.access(os.path.join(args.tools, "bench_measure_run"), os.X_OK):
        usage_error("bench_measure_run not found in %s (build the project with "
                    "HEXDELTA_BUILD_BENCHMARKS, or pass --tools)" % args.tools)
    benches = select(load_manifest(os.path.abspath(args.bench_dir)), args)

    with tempfile.TemporaryDirectory(prefix="hexdelta-bench-") as tmp:
        results = {}  # (bench name, label) -> Series
        expects = {}
        for bench in benches:
            prepare(bench, tmp)
            for label, _ in builds:
                results[(bench.name, label)] = Series()
            kind = None if args.no_limits else limit_kind(bench)
            if kind == "load":
                expects[bench.name] = expected_digit_count(bench.one_copy, bench.copies)
            elif kind == "output":
                expects[bench.name] = (len(b"Executing " + os.fsencode(bench.source)) + 4 +
                                       bench.out_len + len(FOOTER))
            if kind:
                results[(bench.name, "limit")] = Series()
        load_before = os.getloadavg()
        for r in range(args.rounds):
            print("round %d/%d" % (r + 1, args.rounds), file=sys.stderr, flush=True)
            for bench in benches:
                for label, exe in builds:
                    run_interpreter(args, tmp, exe, bench, results[(bench.name, label)])
                if (bench.name, "limit") in results:
                    run_limit(args, tmp, bench, results[(bench.name, "limit")],
                              limit_kind(bench), expects[bench.name])
        compiled = {}
        if os.access(args.run, os.X_OK):
            for bench in benches:
                compiled[bench.name] = compiling(args, bench)

    print("medians of %d rounds; A = %s%s" % (
        args.rounds, builds[0][1], ("; B = " + builds[1][1]) if args.b else ""))
    print("load average at the start: %.2f %.2f %.2f" % load_before)
    print("%-13s %-12s %10s %7s %12s %9s %9s %9s" % (
        "benchmark", "run", "seconds", "spread%", "steps/s", "peak MiB", "out MB/s",
        "load MB/s"))
    failed = False
    for bench in benches:
        for label, _ in builds:
            series = results[(bench.name, label)]
            failed = failed or series.failure is not None
            print(row(bench, label, series))
        limit = results.get((bench.name, "limit"))
        if limit:
            failed = failed or limit.failure is not None
            tool = "count_digits" if limit_kind(bench) == "load" else "write_bytes"
            line = row(bench, tool, limit, limit=True)
            if median_seconds(limit):
                for label, _ in builds:
                    t = median_seconds(results[(bench.name, label)])
                    if t:
                        line += "  %s/limit %.2fx" % (label, t / median_seconds(limit))
            print(line)

    if any(compiled.values()):
        print()
        print("native tier, one run of hexdelta-run --engine native --stats each: "
              "chains compiled, seconds compiling, share of A's median")
        for bench in benches:
            made = compiled.get(bench.name)
            t = median_seconds(results[(bench.name, "A")])
            if made:
                share = "%.3f%%" % (100 * made[1] / t) if t else "-"
                print("%-13s %8d %10.6f %9s" % (bench.name, made[0], made[1], share))

    if args.b:
        print()
        print("speed ratios A/B (B's time / A's time; above 1: A is faster), "
              "peak memory A/B")
        ratios = []
        for bench in benches:
            ta = median_seconds(results[(bench.name, "A")])
            tb = median_seconds(results[(bench.name, "B")])
            if ta and tb:
                ratios.append(tb / ta)
                mem = max(results[(bench.name, "A")].kib) / max(results[(bench.name, "B")].kib)
                print("%-13s %8.2fx %8.2f" % (bench.name, tb / ta, mem))
            else:
                print("%-13s %8s" % (bench.name, "-"))
        if ratios:
            print("%-13s %8.2fx" % ("geomean", geometric_mean(ratios)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
