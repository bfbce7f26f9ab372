/*
 * Serves the console's reads from a growing recording and passes its writes on by position, so
 * that input and output are both plain offsets. Rewinding moves only inputNext and outputNext; the
 * recording and outputShown stay. Later calls then cover the same bytes again, until they pass the
 * recorded or shown end.
 */
#include "debug/recorded_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace hexdelta {
namespace {

ptrdiff_t ReadRecorded(void* context, uint8_t* bytes, size_t size) {
  RecordedIo& io = *static_cast<RecordedIo*>(context);
  // Only the first reading of a byte reaches past the recording: a replay
  // never reads further than the run it repeats.
  if (io.inputNext == io.input.size() && !io.inputEnded) {
    const size_t before = io.input.size();
    if (io.liveInput) io.liveInput(&io.input);
    io.inputEnded = io.input.size() == before;
  }
  const auto left = static_cast<size_t>(io.input.size() - io.inputNext);
  const size_t n = std::min(left, size);
  std::memcpy(bytes, io.input.data() + io.inputNext, n);
  io.inputNext += n;
  return static_cast<ptrdiff_t>(n);
}

ptrdiff_t WriteOnce(void* context, const uint8_t* bytes, size_t size) {
  RecordedIo& io = *static_cast<RecordedIo*>(context);
  const uint64_t end = io.outputNext + size;
  if (end > io.outputShown) {
    // With outputShown 10, outputNext 8 and size 5, end is 13 and fresh is 3: the sink gets the
    // last three bytes.
    const auto fresh = static_cast<size_t>(end - std::max(io.outputShown, io.outputNext));
    if (!io.sink || !io.sink(bytes + (size - fresh), fresh)) {
      // Neither counter has moved yet, so the bytes still count as unwritten.
      errno = EIO;
      return -1;
    }
    io.outputShown = end;
  }
  io.outputNext = end;
  return static_cast<ptrdiff_t>(size);
}

[[noreturn]] void ThrowFailure(const char* message) {
  throw SessionConsoleFailure{std::strcmp(message, kReadFailureMessage) == 0};
}

}  // namespace

void AttachRecordedIo(RecordedIo& io, Console& console) {
  console.streams.context = &io;
  console.streams.read = ReadRecorded;
  console.streams.write = WriteOnce;
  console.onFailure = ThrowFailure;
}

void RewindRecordedIo(RecordedIo& io, Console& console, uint64_t inputOffset,
                      uint64_t outputOffset) {
  io.inputNext = inputOffset;
  io.outputNext = outputOffset;
  // Bytes buffered from the old offset must go, or the machine would read them before those at
  // inputOffset.
  console.inputNext = console.inputEnd = 0;
  DiscardOutput(console);
}

}  // namespace hexdelta
