#!/usr/bin/env bash
# Runs one libFuzzer target of the fuzz preset for a bounded time:
#   fuzz/run.sh TARGET SECONDS [LIBFUZZER FLAGS...]
#   (TARGET: loader, line_decoder, parse_int, engine, engine_native,
#   engine_chains, asm; e.g. -jobs=8 -workers=8)
# The repo's corpus (and, for parse_int, the tests' number lines) is copied
# into build/fuzz/work/TARGET, which keeps what the fuzzer adds; a crash
# leaves its input in build/fuzz/artifacts/TARGET/. The engine targets that
# run one engine alone start from the engine's corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ]; then
  echo "usage: fuzz/run.sh TARGET SECONDS [LIBFUZZER FLAGS...]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
binary=build/fuzz/fuzz/${target}_fuzzer
case $target in
  engine_native | engine_chains) corpus=fuzz/corpus/engine ;;
  *) corpus=fuzz/corpus/$target ;;
esac
if [ ! -d "$corpus" ]; then
  echo "fuzz/run.sh: no corpus for target '$target'" >&2
  exit 2
fi
[ -x "$binary" ] || cmake --workflow --preset fuzz >/dev/null

work=build/fuzz/work/$target
artifacts=build/fuzz/artifacts/$target
mkdir -p "$work" "$artifacts"
cp -n "$corpus"/* "$work"/
# A target may add inputs the tests keep in a table of their own.
corpus_writer=build/fuzz/fuzz/${target}_corpus
[ ! -x "$corpus_writer" ] || "$corpus_writer" "$work"

# Leaks are looked for by the asan preset; here they would only slow the loop.
ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=0} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1} \
  "$binary" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
  -max_len=4096 -print_final_stats=1 -artifact_prefix="$artifacts/" "$@" "$work"
