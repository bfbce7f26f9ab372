#include "core/machine.h"

namespace hexdelta {
namespace {

bool IsBlank(char16_t c) { return c == 32 || (c >= 9 && c <= 13); }

// The value of c as a digit in `base`, or -1.
int DigitValue(char16_t c, uint32_t base) {
  int value = -1;
  if (c >= u'0' && c <= u'9') value = c - u'0';
  if (base == 16 && c >= u'a' && c <= u'f') value = c - u'a' + 10;
  if (base == 16 && c >= u'A' && c <= u'F') value = c - u'A' + 10;
  return value >= 0 && static_cast<uint32_t>(value) < base ? value : -1;
}

}  // namespace

uint32_t RotateLeft32(uint32_t value) { return (value << 1U) | (value >> 31U); }

int32_t ParseInt(const Text& text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  uint32_t base = 10;
  if (i < text.size() && text[i] == u'%') {
    base = 2;
    ++i;
  } else if (i < text.size() && text[i] == u'$') {
    base = 16;
    ++i;
  }
  uint32_t value = 0;  // wraps modulo 2^32 by design
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) break;
    value = value * base + static_cast<uint32_t>(digit);
  }
  if (negative) value = 0U - value;
  return static_cast<int32_t>(value);
}

Text FormatInt(int32_t value) {
  // Digits of the magnitude, taken in unsigned arithmetic so INT32_MIN works.
  uint32_t magnitude =
      value < 0 ? 0U - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  Text digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits.insert(digits.begin(), u'-');
  return digits;
}

Text CharFromCode(int32_t code) {
  return Text(1, static_cast<char16_t>(static_cast<uint32_t>(code) & 0xFFFFU));
}

}  // namespace hexdelta
