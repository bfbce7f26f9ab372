// The "," read of the fast engine: one line taken straight from the
// console's input bytes and turned into its number, without making a text.
#ifndef HEXDELTA_CORE_READ_NUMBER_H_
#define HEXDELTA_CORE_READ_NUMBER_H_

#include <cstdint>

#include "console/console.h"
#include "core/read_number_held.h"
#include "core/read_number_window.h"

namespace hexdelta {

// Exactly ParseInt(PromptLine(console, Text())): flushes the output, reads
// one line as the channel decodes it (the end of input ends the process as
// a failed read) and returns its number.
int32_t ReadNumberLine(Console& console);

// The line from the bytes the input has already read, when they hold it
// whole: true with its number, the line taken; false, nothing changed,
// otherwise. By the byte loop, then the channel's decoder.
bool TakeHeldNumberLineByBytes(Console& console, int32_t* number);

// The same, a short line read from its window where there is one.
inline bool TakeHeldNumberLine(Console& console, int32_t* number) {
#ifdef HEXDELTA_NUMBER_WINDOW
  if (console.inputEnd - console.inputNext >= 16) {
    const uint8_t* const bytes = console.input.data();
    HeldLine line;
    if (ReadWindowNumberLine(bytes + console.inputNext, &line)) {
      console.inputNext = static_cast<size_t>(line.after - bytes);
      MarkLineEnd(console);
      *number = line.number;
      return true;
    }
  }
#endif
  return TakeHeldNumberLineByBytes(console, number);
}

// ReadNumberLine when the read needs no flush first (see
// flushBeforeFileRead) and the input has already read the whole line:
// true with its number, the line taken. False, nothing changed, otherwise:
// the caller hands over what it holds for the flush and calls
// ReadNumberLine. Only a block-read input holds more than one byte.
inline bool ReadHeldNumberLine(Console& console, int32_t* number) {
  return !console.flushBeforeFileRead && console.inputSeekable == 1 &&
         TakeHeldNumberLine(console, number);
}

}  // namespace hexdelta

#endif  // HEXDELTA_CORE_READ_NUMBER_H_
