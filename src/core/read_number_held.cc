#include "core/read_number_held.h"

#include <array>

#include "console/line_decoder.h"
#include "core/number_reader.h"

namespace hexdelta {
namespace {

constexpr uint32_t kNoByte = 256;  // what a read at `end` gives
constexpr uint8_t kNotDigit = 0xFF;

// Each byte's value as a hexadecimal digit; kNoByte is none.
constexpr std::array<uint8_t, kNoByte + 1> MakeDigits() {
  std::array<uint8_t, kNoByte + 1> digits{};
  for (uint32_t c = 0; c <= kNoByte; ++c) {
    const int32_t digit = DigitValue(c, 16);
    digits[c] = digit < 0 ? kNotDigit : static_cast<uint8_t>(digit);
  }
  return digits;
}

constexpr std::array<uint8_t, kNoByte + 1> kDigits = MakeDigits();

}  // namespace

bool ReadAsciiNumberLine(const uint8_t* begin, const uint8_t* end, HeldLine* line) {
  const uint8_t* p = begin;
  const auto at = [end](const uint8_t* q) -> uint32_t { return q < end ? *q : kNoByte; };
  uint32_t c = at(p);
  // Carriage returns are dropped wherever they stand: among the blanks they
  // are blanks too, elsewhere they are stepped over.
  while (c != '\n' && IsNumberBlank(c)) c = at(++p);
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = at(++p);
    while (c == '\r') c = at(++p);
  }
  uint32_t base = 10;
  if (c == '%' || c == '$') {
    base = c == '%' ? 2 : 16;
    c = at(++p);
    while (c == '\r') c = at(++p);
  }
  uint32_t value = 0;  // wraps modulo 2^32 by design
  for (;; c = at(++p)) {
    const uint32_t digit = kDigits[c];
    if (digit < base) {
      value = value * base + digit;
    } else if (c != '\r') {
      break;
    }
  }
  // The rest of the line only says where it ends; a byte from 128 up may
  // take a line end as one of its following bytes.
  while (c != '\n' && c != 0) {
    if (c >= 128) return false;
    c = at(++p);
  }
  line->number = static_cast<int32_t>(negative ? 0U - value : value);
  line->after = p + 1;
  return true;
}

bool ReadDecodedNumberLine(const uint8_t* begin, const uint8_t* end, HeldLine* line) {
  LineDecoder decoder;
  NumberReader reader;
  auto take = [&reader](char16_t c) { TakeCharacter(reader, c); };
  int32_t value = 0;
  for (const uint8_t* p = begin; p != end;) {
    if (DecodeLineByte(decoder, *p++, &value) && TakeLineValue(value, take)) {
      line->number = NumberRead(reader);
      line->after = p;
      return true;
    }
  }
  return false;
}

}  // namespace hexdelta
