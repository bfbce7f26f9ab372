// The number of a "," line, taken one character at a time: ParseInt feeds it
// a whole text, the fast engine's read the characters straight from the input.
#ifndef HEXDELTA_CORE_NUMBER_READER_H_
#define HEXDELTA_CORE_NUMBER_READER_H_

#include <cstdint>

namespace hexdelta {

// Blanks before the sign: space and tab to carriage return.
inline constexpr bool IsNumberBlank(uint32_t c) { return c == 32 || (c >= 9 && c <= 13); }

// The value of c as a digit in `base`, or -1.
inline constexpr int32_t DigitValue(uint32_t c, uint32_t base) {
  int32_t value = -1;
  if (c >= '0' && c <= '9') value = static_cast<int32_t>(c - '0');
  if (base == 16 && c >= 'a' && c <= 'f') value = static_cast<int32_t>(c - 'a' + 10);
  if (base == 16 && c >= 'A' && c <= 'F') value = static_cast<int32_t>(c - 'A' + 10);
  return value >= 0 && static_cast<uint32_t>(value) < base ? value : -1;
}

struct NumberReader {
  enum class Phase : uint8_t { kBlanks, kSign, kNotation, kDigits, kDone };
  Phase phase = Phase::kBlanks;
  bool negative = false;
  uint32_t base = 10;
  uint32_t value = 0;  // wraps modulo 2^32 by design
};

// Blanks, then an optional sign, an optional "%" (binary) or "$" (hex), and
// digits; the first character that fits none of these ends the number.
inline void TakeCharacter(NumberReader& r, uint32_t c) {
  switch (r.phase) {
    case NumberReader::Phase::kBlanks:
      if (IsNumberBlank(c)) return;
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

inline int32_t NumberRead(const NumberReader& r) {
  return static_cast<int32_t>(r.negative ? 0U - r.value : r.value);
}

}  // namespace hexdelta

#endif  // HEXDELTA_CORE_NUMBER_READER_H_
