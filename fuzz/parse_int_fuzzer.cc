// ParseInt over arbitrary 16-bit texts against a plain reading of its rules,
// with the wrap taken modulo 2^32 in 64-bit arithmetic; and the same bytes
// as a console line for ",", which the fast engine reads with
// ReadNumberLine straight from the input, and from the bytes in place when
// the input holds the line whole (a short line from its 16-byte window, which
// gives the number's low 8 bits): the same number, the same bytes taken.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/console.h"
#include "core/machine.h"
#include "core/read_number.h"
#include "core/read_number_held.h"
#include "core/read_number_window.h"
#include "fuzz_check.h"
#include "test_console.h"

namespace {

int64_t OracleDigit(char16_t c, int64_t base) {
  int64_t digit = 99;
  if (c >= u'0' && c <= u'9') digit = c - u'0';
  if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
  if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
  return digit < base ? digit : -1;
}

int32_t OracleParseInt(const hexdelta::Text& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == 32 || (text[i] >= 9 && text[i] <= 13))) ++i;
  int64_t sign = 1;
  if (i < text.size() && text[i] == u'+') {
    ++i;
  } else if (i < text.size() && text[i] == u'-') {
    sign = -1;
    ++i;
  }
  int64_t base = 10;
  if (i < text.size() && text[i] == u'%') {
    base = 2;
    ++i;
  } else if (i < text.size() && text[i] == u'$') {
    base = 16;
    ++i;
  }
  constexpr int64_t kModulus = int64_t{1} << 32;
  int64_t value = 0;
  for (; i < text.size() && OracleDigit(text[i], base) >= 0; ++i) {
    value = (value * base + OracleDigit(text[i], base)) % kModulus;
  }
  value = (sign * value + kModulus) % kModulus;
  return static_cast<int32_t>(value >= kModulus / 2 ? value - kModulus : value);
}

void CheckNumberLine(const uint8_t* data, size_t size) {
  const hexdelta::DecodedLine line = hexdelta::DecodeLine(data, size);
  // An unfinished line would end the process at the end of input.
  if (!line.complete) return;
  hexdelta::TestConsole t(std::string_view(reinterpret_cast<const char*>(data), size));
  hexdelta::Console& console = t.console;
  FUZZ_CHECK(hexdelta::ReadNumberLine(console) == OracleParseInt(line.text));
  const off_t offset = ::lseek(console.inputFd, 0, SEEK_CUR);
  FUZZ_CHECK(static_cast<size_t>(offset) - (console.inputEnd - console.inputNext) ==
             line.consumed);
}

// The bytes as the input's held bytes: the line only when they hold it
// whole, and the ASCII reader only when no byte from 128 up comes first.
void CheckHeldLine(const uint8_t* data, size_t size) {
  const hexdelta::DecodedLine line = hexdelta::DecodeLine(data, size);
  hexdelta::HeldLine decoded;
  FUZZ_CHECK(hexdelta::ReadDecodedNumberLine(data, data + size, &decoded) ==
             line.complete);
  hexdelta::HeldLine ascii;
  const bool asciiTook = hexdelta::ReadAsciiNumberLine(data, data + size, &ascii);
  const bool high =
      std::any_of(data, data + line.consumed, [](uint8_t b) { return b >= 128; });
  FUZZ_CHECK(asciiTook == (line.complete && !high));
  if (!line.complete) return;
  const int32_t number = OracleParseInt(line.text);
  FUZZ_CHECK(decoded.number == number && decoded.after == data + line.consumed);
  FUZZ_CHECK(!asciiTook ||
             (ascii.number == number && ascii.after == data + line.consumed));
#ifdef HEXDELTA_NUMBER_WINDOW
  hexdelta::WindowLine window;
  if (size >= 16 && hexdelta::ReadWindowLine(data, &window)) {
    FUZZ_CHECK(asciiTook && window.cell == static_cast<uint8_t>(number) &&
               window.after == data + line.consumed);
  }
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckNumberLine(data, size);
  CheckHeldLine(data, size);
  hexdelta::Text text;
  for (size_t i = 0; i + 1 < size; i += 2) {
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8U)));
  }
  FUZZ_CHECK(hexdelta::ParseInt(text) == OracleParseInt(text));
  return 0;
}
