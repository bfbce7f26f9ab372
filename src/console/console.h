// The console text channel: 16-bit text to and from standard input and output,
// encoded as UTF-8 one code at a time.
//
// Output is buffered and leaves only at the channel's flush points (PrintLine,
// PromptLine), when the buffer is full, and when the process ends. Input is
// never consumed past the end of the last line returned: a regular file is
// read in blocks and the file offset is put back on every exit path, anything
// else (and a file that the output also writes) one byte at a time.
#ifndef HEXDELTA_CONSOLE_CONSOLE_H_
#define HEXDELTA_CONSOLE_CONSOLE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hexdelta {

using Text = std::u16string;

inline constexpr int kConsoleFailureStatus = 255;  // -1 as a process status
inline constexpr char kReadFailureMessage[] = "Error reading from stream";
inline constexpr char kWriteFailureMessage[] = "Error writing to stream";

// A tool's second buffered output, to a file of its own (the tracer's
// lines), that a terminating signal sends too, after the console's bytes:
// the first `unsent` of `bytes` are whole and not yet sent.
struct HeldOutput {
  int fd = -1;
  std::atomic<const uint8_t*> bytes{nullptr};
  std::atomic<size_t> unsent{0};
};

// What a handler of a terminating signal may read of a console (see
// signals.h). Each field is stored only once what it describes is whole, so
// a signal between two stores finds a sequence appended in full or not at all.
struct SignalView {
  // The bytes not yet sent: the first (word & 0xffffffff) of the console's
  // buffer, then the first (word >> 32) of the attached buffer. While a send
  // is under way (`sending`) they exclude the bytes that send holds.
  std::atomic<uint64_t> unsent{0};
  // A buffer of the fast engine whose bytes come after the console's.
  std::atomic<const uint8_t*> attached{nullptr};
  // The file offset right after the last line taken from a block-read input,
  // or -1: nothing to put back.
  std::atomic<int64_t> inputLineEnd{-1};
  std::atomic<int> sending{0};
  std::atomic<int> pendingSignal{0};  // came while sending
  std::atomic<HeldOutput*> held{nullptr};
};

// Reads and writes that go to a caller instead of the file descriptors, for
// one that keeps the bytes itself (a debugger records the input for its
// replays and writes each output byte once). Each returns what read(2) and
// write(2) would; a stream with no function left null uses its descriptor.
struct ConsoleStreams {
  void* context = nullptr;
  ptrdiff_t (*read)(void* context, uint8_t* bytes, size_t size) = nullptr;
  ptrdiff_t (*write)(void* context, const uint8_t* bytes, size_t size) = nullptr;
};

struct Console {
  int inputFd = 0;
  int outputFd = 1;
  int errorFd = 2;

  // Bytes written and not yet sent: the first outputSize of `output`, a
  // store of outputLimit bytes made at the first write and never moved.
  std::unique_ptr<uint8_t[]> output{};
  size_t outputSize = 0;
  size_t outputLimit = size_t{1} << 16;

  // Block reading of a seekable input; bytes [inputNext, inputEnd) of
  // `input` have been read from the fd but not consumed.
  std::vector<uint8_t> input{};
  size_t inputNext = 0;
  size_t inputEnd = 0;
  int64_t inputBlockStart = 0;  // file offset of input[0]
  // 1 when the input is read in blocks: a regular file that the output does
  // not write; -1 until the first read decides.
  int inputSeekable = -1;
  // False: a read from such a file leaves the output to the next flush, since
  // nothing can answer it; the bytes and their order stay the same.
  bool flushBeforeFileRead = true;

  // When set, FailConsole calls it with its message instead of writing the
  // message and ending the process, so that a tool can report the failure its
  // own way; it must not return (it ends the process or throws).
  void (*onFailure)(const char* message) = nullptr;

  ConsoleStreams streams{};

  SignalView signalView{};
};

// The process-wide channel on file descriptors 0, 1 and 2.
Console& ProcessConsole();

// Writes the text, CR LF, then flushes.
void PrintLine(Console& console, const Text& text);
// As PrintLine for text that is already bytes (shown exactly as given).
void PrintLineBytes(Console& console, std::string_view bytes);
// Writes the text with no line end; does not flush.
void WriteText(Console& console, const Text& text);
// Writes the prompt, flushes, reads one line and returns it without its end.
// End of input or a failed read ends the process.
Text PromptLine(Console& console, const Text& prompt);

// Makes unread input bytes available in `input` [inputNext, inputEnd), for
// readers that decode them in place; false at the end of input or when the
// read fails. Takes a block from a seekable input, one byte from any other.
bool FillInput(Console& console);

// The flush before a line is read (see flushBeforeFileRead).
void FlushBeforeRead(Console& console);

// Appends raw bytes to the output buffer, flushing when it is full.
void WriteBytes(Console& console, const void* data, size_t size);

// The fast engine's own output buffer, attached while it runs so that a
// terminating signal sends its bytes too, after the console's.
void AttachOutput(Console& console, const uint8_t* buffer);
void DetachOutput(Console& console);
// The first `size` bytes of the attached buffer are whole and unsent.
inline void PublishAttached(Console& console, size_t size) {
  console.signalView.unsent.store((uint64_t{size} << 32) | console.outputSize,
                                  std::memory_order_release);
}
// Moves the first `size` bytes of the attached buffer into the console's
// output, as WriteBytes would; the attached buffer is then empty.
void HandOverAttached(Console& console, size_t size);
// Sends every buffered byte; a failed write ends the process.
void FlushOutput(Console& console);
// Sends the unsent bytes of `held`, which the console's view holds, as the
// console sends its own: a terminating signal meanwhile waits for the write
// to return, then ends the process with the bytes not yet written. False
// when a write fails; the bytes count as sent either way.
bool SendHeldOutput(Console& console, HeldOutput& held);
// Drops every buffered byte, for a caller that reports a failure itself.
void DiscardOutput(Console& console);

// Appends the UTF-8 form of each 16-bit code, each code on its own.
void EncodeText(const Text& text, std::string* out);

// Result of decoding one line from a byte sequence.
struct DecodedLine {
  bool complete = false;  // false: the bytes ended before the line did
  size_t consumed = 0;    // bytes taken, the line end included
  Text text;
};
// Decodes one line from the start of `bytes` as the channel reads it.
DecodedLine DecodeLine(const uint8_t* bytes, size_t size);

// Puts back what was read ahead of the last line, flushes the output, and
// ends the process with `status`. A failed flush ends it with the write failure.
[[noreturn]] void EndProcess(Console& console, int status);
// Writes one of the two failure messages to standard error (no line end) and
// ends the process with status 255.
[[noreturn]] void FailConsole(Console& console, const char* message);

// A line has been taken whole: a terminating signal puts a block-read input
// back to here.
inline void MarkLineEnd(Console& console) {
  if (console.inputSeekable == 1) {
    console.signalView.inputLineEnd.store(
        console.inputBlockStart + static_cast<int64_t>(console.inputNext),
        std::memory_order_release);
  }
}

}  // namespace hexdelta

#endif  // HEXDELTA_CONSOLE_CONSOLE_H_
