// The "," read of the fast engine: one line taken straight from the
// console's input bytes and turned into its number, without making a text.
#ifndef HEXDELTA_CORE_READ_NUMBER_H_
#define HEXDELTA_CORE_READ_NUMBER_H_

#include <cstdint>

#include "console/console.h"

namespace hexdelta {

// Exactly ParseInt(PromptLine(console, Text())): flushes the output, reads
// one line as the channel decodes it (the end of input ends the process as
// a failed read) and returns its number.
int32_t ReadNumberLine(Console& console);

// The same read when it needs no flush first (see flushBeforeFileRead) and
// the input has already read the whole line: true with its number, the line
// taken. False, nothing changed, otherwise: the caller hands over what it
// holds for the flush and calls ReadNumberLine.
bool ReadHeldNumberLine(Console& console, int32_t* number);

}  // namespace hexdelta

#endif  // HEXDELTA_CORE_READ_NUMBER_H_
