#!/usr/bin/env bash
# Runs every program in an examples folder with hexdelta-run, NAME.in as its
# input when there is one, and checks that it halts and writes exactly NAME.out.
#   run_examples.sh HEXDELTA_RUN [EXAMPLES_DIR]
set -uo pipefail

runner=${1:?usage: run_examples.sh HEXDELTA_RUN [EXAMPLES_DIR]}
examples=${2:-$(dirname "$0")/../examples}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
count=0
for program in "$examples"/*.hex; do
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
