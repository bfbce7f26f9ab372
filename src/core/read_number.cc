#include "core/read_number.h"

#include "console/line_decoder.h"
#include "core/number_reader.h"
#include "core/read_number_held.h"

namespace hexdelta {

bool TakeHeldNumberLine(Console& console, int32_t* number) {
  const uint8_t* const bytes = console.input.data();
  const uint8_t* const begin = bytes + console.inputNext;
  const uint8_t* const end = bytes + console.inputEnd;
  HeldLine line;
  if (!ReadAsciiNumberLine(begin, end, &line) &&
      !ReadDecodedNumberLine(begin, end, &line)) {
    return false;
  }
  console.inputNext = static_cast<size_t>(line.after - bytes);
  MarkLineEnd(console);
  *number = line.number;
  return true;
}

int32_t ReadNumberLine(Console& console) {
  FlushBeforeRead(console);
  int32_t number = 0;
  if (TakeHeldNumberLine(console, &number)) return number;
  NumberReader reader;
  ReadLineCharacters(console, [&reader](char16_t c) { TakeCharacter(reader, c); });
  return NumberRead(reader);
}

}  // namespace hexdelta
