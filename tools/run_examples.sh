#!/usr/bin/env bash
# Runs every program in an examples folder with hexdelta-run, NAME.in as its
# input when there is one, and checks that it halts and writes exactly NAME.out.
#   run_examples.sh [HEXDELTA_RUN] [EXAMPLES_DIR]
# Without HEXDELTA_RUN it takes the one built by the release preset, else one
# built by another preset, else the one on PATH.
set -uo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
runner=
if [ $# -gt 0 ] && [ ! -d "$1" ]; then
  runner=$1
  shift
fi
if [ -z "$runner" ]; then
  for candidate in "$top/build/release/tools/hexdelta-run" "$top"/build/*/tools/hexdelta-run \
                   "$(command -v hexdelta-run || true)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then
      runner=$candidate
      break
    fi
  done
  if [ -z "$runner" ]; then
    echo "run_examples.sh: no hexdelta-run: build it (cmake --workflow --preset release)" \
         "or give its path" >&2
    exit 2
  fi
fi
if [ ! -x "$runner" ] || [ -d "$runner" ]; then
  echo "run_examples.sh: $runner is not an executable hexdelta-run" >&2
  exit 2
fi
examples=${1:-$top/examples}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
count=0
for program in "$examples"/*.hex; do
  [ -e "$program" ] || continue
  name=$(basename "$program" .hex)
  input=/dev/null
  [ -f "$examples/$name.in" ] && input=$examples/$name.in
  count=$((count + 1))
  "$runner" "$program" --input "$input" --max-steps 100000000 >"$work/out" 2>"$work/err"
  status=$?
  if [ "$status" -ne 0 ]; then
    echo "FAIL $name: exit status $status: $(head -n 1 "$work/err")" >&2
    failed=1
  elif ! cmp -s "$work/out" "$examples/$name.out"; then
    echo "FAIL $name: the output differs from $name.out" >&2
    failed=1
  else
    echo "ok $name"
  fi
done
if [ "$count" -eq 0 ]; then
  echo "no programs in $examples" >&2
  exit 1
fi
exit "$failed"
