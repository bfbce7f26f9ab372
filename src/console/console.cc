#include "console/console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/line_decoder.h"

namespace hexdelta {
namespace {

constexpr size_t kInputBlock = size_t{1} << 16;

void WriteAll(int fd, const uint8_t* data, size_t size, bool* ok) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *ok = false;
      return;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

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
  if (console.inputSeekable < 0) {
    struct stat info {};
    const bool regular = ::fstat(console.inputFd, &info) == 0 && S_ISREG(info.st_mode);
    console.inputSeekable = regular && ::lseek(console.inputFd, 0, SEEK_CUR) >= 0 &&
                                    !OutputWritesFile(console, info)
                                ? 1
                                : 0;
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
  console.inputNext = console.inputEnd = 0;
}

}  // namespace

bool FillInput(Console& console) {
  if (console.inputNext < console.inputEnd) return true;
  const size_t want = InputIsSeekable(console) ? kInputBlock : 1;
  if (console.input.size() < want) console.input.resize(want);
  ssize_t n = 0;
  do {
    n = ::read(console.inputFd, console.input.data(), want);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  console.inputNext = 0;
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
  if (console.output.size() + size > console.outputLimit) {
    FlushOutput(console);
    if (size >= console.outputLimit) {
      bool ok = true;
      WriteAll(console.outputFd, bytes, size, &ok);
      if (!ok) FailConsole(console, kWriteFailureMessage);
      return;
    }
  }
  console.output.insert(console.output.end(), bytes, bytes + size);
}

void FlushOutput(Console& console) {
  if (console.output.empty()) return;
  bool ok = true;
  WriteAll(console.outputFd, console.output.data(), console.output.size(), &ok);
  console.output.clear();
  if (!ok) FailConsole(console, kWriteFailureMessage);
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
  console.output.clear();
  if (console.onFailure != nullptr) console.onFailure(message);
  bool ok = true;
  WriteAll(console.errorFd, reinterpret_cast<const uint8_t*>(message),
           std::strlen(message), &ok);
  ::_exit(kConsoleFailureStatus);
}

}  // namespace hexdelta
