#!/usr/bin/env python3
"""Works out what each benchmark of a manifest must write and how many steps
it runs, with the tracer (the reference loop, one step at a time).

  update_manifest.py --trace TRACER --bench-dir DIR MANIFEST
      writes steps, outLen and outSha256 of every entry into MANIFEST
  update_manifest.py --trace TRACER --bench-dir DIR --check NAMES MANIFEST
      exits 1 when a named entry's figures are not what its program does

DIR is the folder the build assembles the programs into (build/release/bench).
"""

import argparse
import hashlib
import json
import os
import subprocess
import sys
import tempfile

GENERATOR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "generate.py")


def measure(entry, trace, bench_dir, tmp):
    source = os.path.join(bench_dir, entry["source"])
    if entry.get("sourceSize"):
        generated = os.path.join(tmp, entry["name"] + ".hex")
        subprocess.run([sys.executable, GENERATOR, "load", str(entry["sourceSize"]),
                        source, generated], check=True)
        source = generated
    stdin_path = os.path.join(tmp, entry["name"] + ".stdin")
    if entry.get("stdinLines"):
        subprocess.run([sys.executable, GENERATOR, "input", str(entry["stdinLines"]),
                        stdin_path], check=True)
    else:
        open(stdin_path, "wb").close()
    with open(stdin_path, "rb") as stdin:
        # --counts: every step on the reference loop, apart from the engine.
        run = subprocess.run([trace, "--counts", source], stdin=stdin,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
    first = run.stderr.decode("ascii").splitlines()[0]  # "steps: N (halted)"
    if not first.endswith("(halted)"):
        sys.exit("update_manifest.py: %s did not halt: %s" % (entry["name"], first))
    return {"steps": int(first.split()[1]), "outLen": len(run.stdout),
            "outSha256": hashlib.sha256(run.stdout).hexdigest()}


def main(argv):
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--trace", required=True)
    p.add_argument("--bench-dir", required=True)
    p.add_argument("--check", help="comma-separated names to check instead of writing")
    p.add_argument("manifest")
    args = p.parse_args(argv)
    with open(args.manifest, encoding="utf-8") as f:
        manifest = json.load(f)
    wanted = set(args.check.split(",")) if args.check else None
    failed = False
    with tempfile.TemporaryDirectory(prefix="hexdelta-manifest-") as tmp:
        for entry in manifest["benchmarks"]:
            if wanted is not None and entry["name"] not in wanted:
                continue
            figures = measure(entry, args.trace, args.bench_dir, tmp)
            if wanted is None:
                entry.update(figures)
                continue
            for key, value in figures.items():
                if entry.get(key) != value:
                    print("%s: %s is %s in the manifest, the program gives %s" % (
                        entry["name"], key, entry.get(key), value))
                    failed = True
            wanted.discard(entry["name"])
    if wanted:
        print("not in the manifest: " + ", ".join(sorted(wanted)))
        return 1
    if wanted is None:
        with open(args.manifest, "w", encoding="utf-8") as f:
            json.dump(manifest, f, indent=1)
            f.write("\n")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
