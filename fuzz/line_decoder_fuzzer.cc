// The console's line decoding over arbitrary byte streams, through DecodeLine
// and through PromptLine on a seekable file and on a pipe, against a plain
// decoder written from the channel's rules.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.h"
#include "fuzz_check.h"

namespace {

struct OracleLine {
  hexdelta::Text text;
  size_t end = 0;  // offset just past the line, its end included
  bool complete = false;
};

// One line from `start`: each value from its lead byte and the bytes that
// follow it, unchecked; a sequence cut by the end of the bytes adds nothing.
OracleLine OracleDecodeLine(const uint8_t* data, size_t size, size_t start) {
  OracleLine line;
  size_t i = start;
  while (i < size) {
    const int64_t lead = data[i];
    const size_t length = lead < 128 ? 1 : lead < 224 ? 2 : 3;
    if (size - i < length) {
      i = size;
      break;
    }
    int64_t value = 0;
    if (lead < 128) {
      value = lead;
    } else if (lead < 224) {
      value = (lead - 192) * 64 + (int64_t{data[i + 1]} - 128);
    } else if (lead < 240) {
      value = (lead - 224) * 4096 + (int64_t{data[i + 1]} - 128) * 64 +
              (int64_t{data[i + 2]} - 128);
    }
    i += length;
    if (value == 10 || value == 0) {
      line.complete = true;
      break;
    }
    // Only the value 13 is dropped: an overlong three-byte value such as
    // 65549 keeps its low 16 bits, which are 13.
    if (value != 13) {
      line.text.push_back(static_cast<char16_t>(static_cast<uint64_t>(value) & 0xFFFFU));
    }
  }
  line.end = i;
  return line;
}

std::vector<OracleLine> OracleLines(const uint8_t* data, size_t size) {
  std::vector<OracleLine> lines;
  size_t start = 0;
  do {
    lines.push_back(OracleDecodeLine(data, size, start));
    start = lines.back().end;
  } while (lines.back().complete);
  return lines;
}

void CheckDecodeLine(const uint8_t* data, size_t size,
                     const std::vector<OracleLine>& lines) {
  size_t start = 0;
  for (const OracleLine& expected : lines) {
    const hexdelta::DecodedLine got = hexdelta::DecodeLine(data + start, size - start);
    FUZZ_CHECK(got.complete == expected.complete);
    FUZZ_CHECK(got.consumed == expected.end - start);
    FUZZ_CHECK(got.text == expected.text);
    start += got.consumed;
  }
  FUZZ_CHECK(start == size || lines.back().complete);

  // Cut short, the first line is either the same (the cut lies past its
  // end) or an unfinished prefix that took every byte it was given.
  const size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  const hexdelta::DecodedLine first = hexdelta::DecodeLine(data, cut);
  if (cut >= lines.front().end) {
    FUZZ_CHECK(first.complete == lines.front().complete);
    FUZZ_CHECK(first.consumed == lines.front().end);
    FUZZ_CHECK(first.text == lines.front().text);
  } else {
    FUZZ_CHECK(!first.complete);
    FUZZ_CHECK(first.consumed == cut);
    FUZZ_CHECK(lines.front().text.compare(0, first.text.size(), first.text) == 0);
  }
}

void WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    FUZZ_CHECK(n > 0);
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// PromptLine returns every complete line, and the input is taken exactly to
// the end of the last one. The unfinished tail is never read by PromptLine,
// since the end of input would end the process.
void CheckPromptLine(const uint8_t* data, size_t size,
                     const std::vector<OracleLine>& lines, bool throughPipe) {
  hexdelta::Console console;
  int pipeFds[2] = {-1, -1};
  if (throughPipe) {
    FUZZ_CHECK(::pipe(pipeFds) == 0);
    WriteAll(pipeFds[1], data, size);
    ::close(pipeFds[1]);
    console.inputFd = pipeFds[0];
  } else {
    console.inputFd = ::memfd_create("input", 0);
    WriteAll(console.inputFd, data, size);
    ::lseek(console.inputFd, 0, SEEK_SET);
  }
  console.outputFd = ::memfd_create("output", 0);
  console.errorFd = ::memfd_create("error", 0);

  size_t taken = 0;
  for (const OracleLine& expected : lines) {
    if (!expected.complete) break;
    FUZZ_CHECK(hexdelta::PromptLine(console, hexdelta::Text()) == expected.text);
    taken = expected.end;
  }
  const size_t readAhead = console.inputEnd - console.inputNext;
  if (throughPipe) {
    FUZZ_CHECK(readAhead == 0);
    std::vector<uint8_t> rest(size - taken + 1);
    size_t got = 0;
    for (ssize_t n;
         (n = ::read(console.inputFd, rest.data() + got, rest.size() - got)) > 0;) {
      got += static_cast<size_t>(n);
    }
    FUZZ_CHECK(got == size - taken);
    FUZZ_CHECK(std::equal(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(got),
                          data + taken));
  } else {
    const off_t offset = ::lseek(console.inputFd, 0, SEEK_CUR);
    FUZZ_CHECK(static_cast<size_t>(offset) - readAhead == taken);
  }
  ::close(console.inputFd);
  ::close(console.outputFd);
  ::close(console.errorFd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<OracleLine> lines = OracleLines(data, size);
  CheckDecodeLine(data, size, lines);
  CheckPromptLine(data, size, lines, false);
  // A pipe holds 64 KiB without a reader; a longer stream would block here.
  if (size <= 65536) CheckPromptLine(data, size, lines, true);
  return 0;
}
