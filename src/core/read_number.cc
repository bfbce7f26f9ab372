#include "core/read_number.h"

namespace hexdelta {
namespace {

bool IsBlank(uint32_t c) { return c == 32 || (c >= 9 && c <= 13); }

// The value of c as a digit in `base`, or -1.
int32_t DigitValue(uint32_t c, uint32_t base) {
  int32_t value = -1;
  if (c >= '0' && c <= '9') value = static_cast<int32_t>(c - '0');
  if (base == 16 && c >= 'a' && c <= 'f') value = static_cast<int32_t>(c - 'a' + 10);
  if (base == 16 && c >= 'A' && c <= 'F') value = static_cast<int32_t>(c - 'A' + 10);
  return value >= 0 && static_cast<uint32_t>(value) < base ? value : -1;
}

// The number of a line taken one character at a time, as ParseInt reads
// the whole text.
struct NumberReader {
  enum class Phase : uint8_t { kBlanks, kSign, kNotation, kDigits, kDone };
  Phase phase = Phase::kBlanks;
  bool negative = false;
  uint32_t base = 10;
  uint32_t value = 0;  // wraps modulo 2^32 by design
};

void TakeCharacter(NumberReader& r, uint32_t c) {
  switch (r.phase) {
    case NumberReader::Phase::kBlanks:
      if (IsBlank(c)) return;
      r.phase = NumberReader::Phase::kSign;
      [[fallthrough]];
    case NumberReader::Phase::kSign:
      r.phase = NumberReader::Phase::kNotation;
      if (c == '+' || c == '-') {
        r.negative = c == '-';
        return;
      }
      [[fallthrough]];
    case NumberReader::Phase::kNotation:
      r.phase = NumberReader::Phase::kDigits;
      if (c == '%' || c == '$') {
        r.base = c == '%' ? 2 : 16;
        return;
      }
      [[fallthrough]];
    case NumberReader::Phase::kDigits: {
      const int32_t digit = DigitValue(c, r.base);
      if (digit < 0) {
        r.phase = NumberReader::Phase::kDone;
        return;
      }
      r.value = r.value * r.base + static_cast<uint32_t>(digit);
      return;
    }
    case NumberReader::Phase::kDone:
      return;
  }
}

inline int32_t NextByte(Console& console) {
  if (console.inputNext == console.inputEnd && !FillInput(console)) {
    FailConsole(console, kReadFailureMessage);
  }
  return console.input[console.inputNext++];
}

}  // namespace

int32_t ReadNumberLine(Console& console) {
  FlushOutput(console);
  NumberReader reader;
  for (;;) {
    // The channel's decoding: lead bytes say how many bytes follow, and
    // those are taken unchecked.
    const int32_t lead = NextByte(console);
    int32_t value = lead;
    if (lead >= 240) {
      NextByte(console);
      NextByte(console);
      value = 0;
    } else if (lead >= 224) {
      const int32_t second = NextByte(console);
      value = (lead - 224) * 4096 + (second - 128) * 64 + (NextByte(console) - 128);
    } else if (lead >= 128) {
      value = (lead - 192) * 64 + (NextByte(console) - 128);
    }
    if (value == 10 || value == 0) break;
    if (value != 13) TakeCharacter(reader, static_cast<uint32_t>(value) & 0xFFFFU);
  }
  const uint32_t number = reader.negative ? 0U - reader.value : reader.value;
  return static_cast<int32_t>(number);
}

}  // namespace hexdelta
