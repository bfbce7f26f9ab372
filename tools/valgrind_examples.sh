#!/usr/bin/env bash
# Runs the release interpreter under valgrind on every program in examples/
# (with its .in as input) and checks that valgrind reports no error and that
# the output is exactly the expected transcript.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v valgrind >/dev/null; then
  echo "tools/valgrind_examples.sh: valgrind not found (apt-get install valgrind)" >&2
  exit 2
fi
[ -x build/release/hexdelta ] || cmake --workflow --preset release >/dev/null
exe=$(pwd)/build/release/hexdelta
log=build/valgrind.log
: >"$log"
failed=0
for source in examples/*.hex; do
  base=${source%.hex}
  path=$(pwd)/$source
  expected=$(printf 'Executing %s\r\n\r\n' "$path"; cat "$base.out"; printf '\r\n\r\nExecution complete.\r\n>'; echo x)
  set +e
  # The input ends with the line for the closing prompt.
  actual=$({ cat "$base.in" 2>/dev/null; printf '\n'; } |
    valgrind -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
      "$exe" "$path" 2>>"$log"
    status=$?
    echo x
    exit $status)
  status=$?
  set -e
  if [ "$status" -ne 0 ] || [ "$actual" != "$expected" ]; then
    echo "valgrind: $source failed (status $status)" >&2
    failed=1
  fi
done
if [ "$failed" -ne 0 ] || [ -s "$log" ]; then
  cat "$log" >&2
  exit 1
fi
echo "valgrind: $(ls examples/*.hex | wc -l) examples clean"
