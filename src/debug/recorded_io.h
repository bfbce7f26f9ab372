// The program's input and output in a debugging session. Every input byte
// is recorded as it is first read, so that a replay reads the same bytes;
// output is counted, and a byte goes to the sink only the first time the
// run writes it, however often a replay writes it again.
#ifndef HEXDELTA_DEBUG_RECORDED_IO_H_
#define HEXDELTA_DEBUG_RECORDED_IO_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "console/console.h"

namespace hexdelta {

struct RecordedIo {
  // Appends more input to `bytes`; appending nothing ends the input.
  std::function<void(std::string* bytes)> liveInput;
  // Takes output bytes on their first writing; false when they cannot go.
  std::function<bool(const uint8_t* bytes, size_t size)> sink;

  std::string input;        // every byte taken from liveInput so far
  uint64_t inputNext = 0;   // bytes the machine has read at the present step
  bool inputEnded = false;  // liveInput said it has no more
  uint64_t outputNext = 0;  // bytes the machine has written at the present step
  uint64_t outputShown = 0;  // bytes that went to the sink
};

// The console's failures in a session, thrown by its onFailure.
struct SessionConsoleFailure {
  bool readFailed = false;  // false: the sink failed
};

// Points the console's reads and writes at `io`, which must outlive it.
void AttachRecordedIo(RecordedIo& io, Console& console);

// Puts the machine's input and output back to where a checkpoint found
// them. The console holds no byte of either then.
void RewindRecordedIo(RecordedIo& io, Console& console, uint64_t inputOffset,
                      uint64_t outputOffset);

}  // namespace hexdelta

#endif  // HEXDELTA_DEBUG_RECORDED_IO_H_
