#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy at the top) over the project's own code with
# the compile databases of the release preset and, for fuzz/, the fuzz preset.
# Any finding is an error: the script exits non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."

tidy=$(command -v run-clang-tidy-14 || command -v run-clang-tidy || true)
if [ -z "$tidy" ]; then
  echo "tools/lint.sh: run-clang-tidy not found (apt-get install clang-tidy-14)" >&2
  exit 2
fi
[ -f build/release/compile_commands.json ] || cmake --preset release >/dev/null
[ -f build/fuzz/compile_commands.json ] || cmake --preset fuzz >/dev/null

root=$(pwd)
status=0
"$tidy" -quiet -j "$(nproc)" -p build/release "^$root/(src|tests|tools|bench|playground)/" \
  >build/lint-release.log 2>&1 || status=1
"$tidy" -quiet -j "$(nproc)" -p build/fuzz "^$root/fuzz/" >build/lint-fuzz.log 2>&1 || status=1
findings=$(cat build/lint-release.log build/lint-fuzz.log | grep -cE '(warning|error): ' || true)
if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
  grep -hE -A3 '(warning|error): ' build/lint-release.log build/lint-fuzz.log |
    sed 's/\x1b\[[0-9;]*m//g' | head -200
  echo "clang-tidy: $findings findings" >&2
  exit 1
fi
echo "clang-tidy: 0 findings"
