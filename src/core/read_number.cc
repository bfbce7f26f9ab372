#include "core/read_number.h"

#include "console/line_decoder.h"
#include "core/number_reader.h"
#include "core/read_number_held.h"

namespace hexdelta {
namespace {

// The line from the bytes already read, when they hold it whole.
bool TakeHeldLine(Console& console, int32_t* number) {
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

}  // namespace

int32_t ReadNumberLine(Console& console) {
  FlushBeforeRead(console);
  int32_t number = 0;
  if (TakeHeldLine(console, &number)) return number;
  NumberReader reader;
  ReadLineCharacters(console, [&reader](char16_t c) { TakeCharacter(reader, c); });
  return NumberRead(reader);
}

bool ReadHeldNumberLine(Console& console, int32_t* number) {
  // Only a block-read input holds more than the byte it is reading.
  return !console.flushBeforeFileRead && console.inputSeekable == 1 &&
         TakeHeldLine(console, number);
}

}  // namespace hexdelta
