#!/usr/bin/env bash
# Checks the Debian package: the files it installs, then the installed tools
# run from an unpacked copy.
#   check_deb.sh FILE.deb          checks a package built already
#   check_deb.sh --build BUILDDIR [CPACK]  packages that build afresh, then
#                                          checks it
set -euo pipefail

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ "${1:-}" = "--build" ]; then
  "${3:-cpack}" -G DEB -B "$work/cpack" --config "$2/CPackConfig.cmake" >/dev/null
  deb=$(ls "$work"/cpack/*.deb)
else
  deb=$1
fi

list=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for path in \
  ./usr/bin/hexdelta ./usr/bin/hexdelta-asm ./usr/bin/hexdelta-trace \
  ./usr/share/man/man1/hexdelta.1 ./usr/share/man/man1/hexdelta-asm.1 \
  ./usr/share/man/man1/hexdelta-trace.1 ./usr/share/doc/hexdelta/language.md \
  ./usr/bin/hexdelta-run ./usr/share/man/man1/hexdelta-run.1 \
  ./usr/bin/hexdelta-debug ./usr/share/man/man1/hexdelta-debug.1 \
  ./usr/share/doc/hexdelta/library.md; do
  grep -qxF "$path" <<<"$list" || { echo "missing from $deb: $path" >&2; exit 1; }
done
for file in "$(dirname "$0")"/../tools/asm/lib/*.hda; do
  path=./usr/share/hexdelta/lib/$(basename "$file")
  grep -qxF "$path" <<<"$list" || { echo "missing from $deb: $path" >&2; exit 1; }
done
for example in "$(dirname "$0")"/../examples/*; do
  path=./usr/share/doc/hexdelta/examples/$(basename "$example")
  grep -qxF "$path" <<<"$list" || { echo "missing from $deb: $path" >&2; exit 1; }
done

root=$work/root
dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin
examples=$root/usr/share/doc/hexdelta/examples
"$bin/hexdelta-asm" --version >/dev/null
"$bin/hexdelta-trace" --version >/dev/null
"$bin/hexdelta-run" --version >/dev/null
"$bin/hexdelta-debug" --version >/dev/null
# The installed assembler remakes the installed example, and both the tracer
# and the interpreter run it to its expected output.
"$bin/hexdelta-asm" "$examples/product.hda" -o "$work/product.hex"
cmp "$work/product.hex" "$examples/product.hex"
traced=$("$bin/hexdelta-trace" --summary "$work/product.hex" <"$examples/product.in" 2>/dev/null)
[ "$traced" = "$(cat "$examples/product.out")" ] || { echo "hexdelta-trace wrote '$traced'" >&2; exit 1; }
run=$( (cat "$examples/product.in"; echo) | "$bin/hexdelta" "$work/product.hex")
grep -qF "$(cat "$examples/product.out")" <<<"$run" || { echo "hexdelta wrote '$run'" >&2; exit 1; }
# The installed assembler takes its library from beside it.
printf 'include "std.hda"\ncell x 0\ncell w 1\nat x set 165\nprintbin x w\nhalt\n' |
  "$bin/hexdelta-asm" - -o "$work/binary.hex"
bits=$("$bin/hexdelta-run" "$work/binary.hex")
[ "$bits" = 10100101 ] || { echo "the library's printbin wrote '$bits'" >&2; exit 1; }
# The installed debugger assembles the installed example and goes back over
# its run: the product is written once.
debugged=$(printf 'continue\nreverse-step 100\ncontinue\n' |
  "$bin/hexdelta-debug" --batch --input "$examples/product.in" "$examples/product.hda")
[ "$(grep -cxF "$(cat "$examples/product.out")" <<<"$debugged")" = 1 ] ||
  { echo "hexdelta-debug wrote '$debugged'" >&2; exit 1; }
echo "package ok: $(basename "$deb")"
