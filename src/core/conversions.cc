/*
 * Integer and text conversions: parsing feeds characters one by one to a NumberReader, formatting
 * builds decimal digits from the last to the first.
 */
#include "core/machine.h"
#include "core/number_reader.h"

namespace hexdelta {
uint32_t RotateLeft32(uint32_t value) { return (value << 1U) | (value >> 31U); }

int32_t ParseInt(const Text& text) {
  NumberReader reader;
  for (const char16_t c : text) {
    TakeCharacter(reader, c);
    if (reader.phase == NumberReader::Phase::kDone) break;
  }
  // Also reached when the text runs out before kDone, empty text included.
  return NumberRead(reader);
}

Text FormatInt(int32_t value) {
  // Digits of the magnitude, taken in unsigned arithmetic so INT32_MIN works.
  uint32_t magnitude =
      value < 0 ? 0U - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  Text digits;
  // Tested at the end so that 0 still gives one digit.
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits.insert(digits.begin(), u'-');
  return digits;
}

// Only the low 16 bits count: 65601 gives u'A', -1 gives 0xFFFF.
Text CharFromCode(int32_t code) {
  return Text(1, static_cast<char16_t>(static_cast<uint32_t>(code) & 0xFFFFU));
}

}  // namespace hexdelta
