// The "," read of the fast engine: one line taken straight from the
// console's input bytes and turned into its number, without making a text.
#ifndef HEXDELTA_CORE_READ_NUMBER_H_
#define HEXDELTA_CORE_READ_NUMBER_H_

#include <cstdint>

#include "console/console.h"
#include "core/machine.h"
#include "core/read_number_window.h"

namespace hexdelta {

// Exactly ParseInt(PromptLine(console, Text())): flushes the output, reads
// one line as the channel decodes it (the end of input ends the process as
// a failed read) and returns its number.
int32_t ReadNumberLine(Console& console);

// The line from the bytes the input has already read, when they hold it
// whole: true with its number, the line taken; false, nothing changed,
// otherwise. By the byte loop, then the channel's decoder.
bool TakeHeldNumberLine(Console& console, int32_t* number);

// The cell that ReadNumberLine's number gives, when the read needs no flush
// first (see flushBeforeFileRead) and the input has already read the whole
// line: true, the line taken. False, nothing changed, otherwise: the caller
// hands over what it holds for the flush and calls ReadNumberLine. Only a
// block-read input holds more than one byte.
inline bool ReadHeldCellLine(Console& console, Cell* cell) {
  if (console.flushBeforeFileRead || console.inputSeekable != 1) return false;
#ifdef HEXDELTA_NUMBER_WINDOW
  if (console.inputEnd - console.inputNext >= 16) {
    const uint8_t* const bytes = console.input.data();
    WindowLine line;
    if (ReadWindowLine(bytes + console.inputNext, &line)) {
      console.inputNext = static_cast<size_t>(line.after - bytes);
      MarkLineEnd(console);
      *cell = line.cell;
      return true;
    }
  }
#endif
  int32_t number = 0;
  if (!TakeHeldNumberLine(console, &number)) return false;
  *cell = static_cast<Cell>(number);
  return true;
}

}  // namespace hexdelta

#endif  // HEXDELTA_CORE_READ_NUMBER_H_
