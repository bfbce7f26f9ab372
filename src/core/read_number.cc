/*
 * Each character goes straight into a NumberReader; those after the number's end leave it
 * unchanged.
 */
#include "core/read_number.h"

#include "console/line_decoder.h"
#include "core/number_reader.h"

namespace hexdelta {

int32_t ReadNumberLine(Console& console) {
  NumberReader reader;
  ReadLineCharacters(console, [&reader](char16_t c) { TakeCharacter(reader, c); });
  return NumberRead(reader);
}

}  // namespace hexdelta
