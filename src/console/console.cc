#include "console/console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/line_decoder.h"
#include "console/signals.h"
#include "console/write_all.h"

namespace hexdelta {
namespace {

constexpr size_t kInputBlock = size_t{1} << 16;

// True when the output goes to the very file the input reads, through one
// open file description (`<>f >&0`, one offset) or two (`<f 1<>f`). What the
// output writes can then be what the next read must see, so the file is read
// as the channel reads, a byte at a time after a flush. Comparing the files,
// not the descriptions, covers both cases and needs no probe.
bool OutputWritesFile(const Console& console, const struct stat& input) {
  struct stat output {};
  return ::fstat(console.outputFd, &output) == 0 && output.st_dev == input.st_dev &&
         output.st_ino == input.st_ino;
}

bool InputIsSeekable(Console& console) {
  if (console.inputSeekable < 0 && console.streams.read != nullptr) console.inputSeekable = 0;
  if (console.inputSeekable < 0) {
    struct stat info {};
    const bool regular = ::fstat(console.inputFd, &info) == 0 && S_ISREG(info.st_mode);
    const off_t start = regular ? ::lseek(console.inputFd, 0, SEEK_CUR) : -1;
    console.inputSeekable = start >= 0 && !OutputWritesFile(console, info) ? 1 : 0;
    if (console.inputSeekable == 1) {
      console.inputBlockStart = start;
      console.signalView.inputLineEnd.store(start, std::memory_order_release);
    }
  }
  return console.inputSeekable == 1;
}

// Gives back to the file what was read ahead, so a later reader of the same
// input starts right after the last line taken.
void ReleaseInput(Console& console) {
  const size_t unread = console.inputEnd - console.inputNext;
  if (unread > 0 && console.inputSeekable == 1) {
    ::lseek(console.inputFd, -static_cast<off_t>(unread), SEEK_CUR);
  }
  console.inputBlockStart += static_cast<int64_t>(console.inputNext);
  console.inputNext = console.inputEnd = 0;
}

// The published form of outputSize, keeping the attached buffer's count.
void PublishOutput(Console& console) {
  SignalView& view = console.signalView;
  const uint64_t attached = view.unsent.load(std::memory_order_relaxed) >> 32;
  view.unsent.store((attached << 32) | console.outputSize, std::memory_order_release);
}

// Sends bytes that nothing else holds any more (see SignalView::unsent) to
// standard output, or to the file of `held`; false when a write fails. A
// terminating signal that comes meanwhile only marks itself: the write it
// interrupts returns, and this knows what went out and ends the process by
// the signal with the rest.
bool Send(Console& console, const uint8_t* data, size_t size,
          HeldOutput* held = nullptr) {
  SignalView& view = console.signalView;
  bool ok = true;
  while (size > 0) {
    const ssize_t n =
        held == nullptr && console.streams.write != nullptr
            ? console.streams.write(console.streams.context, data, size)
            : ::write(held != nullptr ? held->fd : console.outputFd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
    }
    const int signal = view.pendingSignal.load(std::memory_order_acquire);
    if (signal != 0 && held != nullptr) {
      // Its rest goes out after the console's bytes, as the held bytes do.
      held->bytes.store(data, std::memory_order_relaxed);
      held->unsent.store(size, std::memory_order_release);
      EndBySignal(console, signal, nullptr, 0);
    }
    if (signal != 0) EndBySignal(console, signal, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
  }
  return ok;
}

void BeginSending(Console& console) {
  console.signalView.sending.store(1, std::memory_order_seq_cst);
}

// The send is over: a signal that came meanwhile ends the process now.
void FinishSending(Console& console) {
  SignalView& view = console.signalView;
  view.sending.store(0, std::memory_order_seq_cst);
  const int signal = view.pendingSignal.load(std::memory_order_seq_cst);
  if (signal != 0) EndBySignal(console, signal, nullptr, 0);
}

void EndSending(Console& console, bool ok) {
  FinishSending(console);
  if (!ok) FailConsole(console, kWriteFailureMessage);
}

// Sends bytes held outside the console's buffer, the buffer sent first.
void SendWhole(Console& console, const uint8_t* data, size_t size) {
  BeginSending(console);
  EndSending(console, Send(console, data, size));
}

void Append(Console& console, const uint8_t* data, size_t size) {
  if (!console.output) console.output.reset(new uint8_t[console.outputLimit]);
  std::memcpy(console.output.get() + console.outputSize, data, size);
  console.outputSize += size;
}

}  // namespace

bool FillInput(Console& console) {
  if (console.inputNext < console.inputEnd) return true;
  const size_t want = InputIsSeekable(console) ? kInputBlock : 1;
  if (console.input.size() < want) console.input.resize(want);
  console.inputBlockStart += static_cast<int64_t>(console.inputEnd);
  console.inputNext = console.inputEnd = 0;
  ssize_t n = 0;
  do {
    n = console.streams.read != nullptr
            ? console.streams.read(console.streams.context, console.input.data(), want)
            : ::read(console.inputFd, console.input.data(), want);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  console.inputEnd = static_cast<size_t>(n);
  return true;
}

void FlushBeforeRead(Console& console) {
  if (console.flushBeforeFileRead || !InputIsSeekable(console)) FlushOutput(console);
}

Console& ProcessConsole() {
  static Console console;
  return console;
}

void EncodeText(const Text& text, std::string* out) {
  for (const char16_t unit : text) {
    const uint32_t code = unit;
    if (code < 128) {
      out->push_back(static_cast<char>(code));
    } else if (code < 2048) {
      out->push_back(static_cast<char>(192 + code / 64));
      out->push_back(static_cast<char>(128 + code % 64));
    } else {
      out->push_back(static_cast<char>(224 + code / 4096));
      out->push_back(static_cast<char>(128 + (code / 64) % 64));
      out->push_back(static_cast<char>(128 + code % 64));
    }
  }
}

void WriteBytes(Console& console, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (console.outputSize + size > console.outputLimit) {
    FlushOutput(console);
    if (size >= console.outputLimit) {
      SendWhole(console, bytes, size);
      return;
    }
  }
  Append(console, bytes, size);
  PublishOutput(console);
}

void FlushOutput(Console& console) {
  if (console.outputSize == 0) return;
  const size_t size = console.outputSize;
  BeginSending(console);
  console.outputSize = 0;
  PublishOutput(console);
  EndSending(console, Send(console, console.output.get(), size));
}

bool SendHeldOutput(Console& console, HeldOutput& held) {
  BeginSending(console);
  const size_t size = held.unsent.load(std::memory_order_relaxed);
  held.unsent.store(0, std::memory_order_release);
  const bool ok = Send(console, held.bytes.load(std::memory_order_relaxed), size, &held);
  FinishSending(console);
  return ok;
}

void DiscardOutput(Console& console) {
  console.outputSize = 0;
  PublishOutput(console);
}

void AttachOutput(Console& console, const uint8_t* buffer) {
  console.signalView.attached.store(buffer, std::memory_order_release);
  PublishAttached(console, 0);
}

void DetachOutput(Console& console) {
  PublishAttached(console, 0);
  console.signalView.attached.store(nullptr, std::memory_order_release);
}

void HandOverAttached(Console& console, size_t size) {
  const uint8_t* const bytes =
      console.signalView.attached.load(std::memory_order_relaxed);
  if (console.outputSize + size > console.outputLimit) {
    FlushOutput(console);
    if (size >= console.outputLimit) {
      BeginSending(console);
      PublishAttached(console, 0);
      EndSending(console, Send(console, bytes, size));
      return;
    }
  }
  Append(console, bytes, size);
  // One store moves the bytes from one buffer to the other.
  PublishAttached(console, 0);
}

void WriteText(Console& console, const Text& text) {
  std::string bytes;
  EncodeText(text, &bytes);
  WriteBytes(console, bytes.data(), bytes.size());
}

void PrintLine(Console& console, const Text& text) {
  WriteText(console, text);
  WriteBytes(console, "\r\n", 2);
  FlushOutput(console);
}

void PrintLineBytes(Console& console, std::string_view bytes) {
  WriteBytes(console, bytes.data(), bytes.size());
  WriteBytes(console, "\r\n", 2);
  FlushOutput(console);
}

DecodedLine DecodeLine(const uint8_t* bytes, size_t size) {
  DecodedLine result;
  LineDecoder decoder;
  while (result.consumed < size) {
    if (FeedLineDecoder(decoder, bytes[result.consumed++], &result.text)) {
      result.complete = true;
      break;
    }
  }
  return result;
}

Text PromptLine(Console& console, const Text& prompt) {
  WriteText(console, prompt);
  Text line;
  ReadLineCharacters(console, [&line](char16_t c) { line.push_back(c); });
  return line;
}

void EndProcess(Console& console, int status) {
  ReleaseInput(console);
  FlushOutput(console);
  ::_exit(status);
}

void FailConsole(Console& console, const char* message) {
  ReleaseInput(console);
  console.outputSize = 0;
  console.signalView.unsent.store(0, std::memory_order_release);
  if (console.onFailure != nullptr) console.onFailure(message);
  // Nothing is left to report a failed write of the message to.
  WriteAll(console.errorFd, message, std::strlen(message));
  ::_exit(kConsoleFailureStatus);
}

}  // namespace hexdelta
