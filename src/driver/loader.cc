#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "driver/driver.h"

namespace hexdelta {
namespace {

constexpr uint8_t kIgnored = 16;
constexpr size_t kReadBlock = size_t{1} << 20;
// A guess of the digits still to come never reserves more than this many
// times the digits already held.
constexpr double kMaxGrowth = 64;

// What each source byte means outside a comment: a digit's value, "/", or
// nothing. Capitals A to F read as a to f; every other byte is ignored.
constexpr std::array<uint8_t, 256> MakeByteClasses() {
  std::array<uint8_t, 256> classes{};
  for (auto& c : classes) c = kIgnored;
  for (size_t i = 0; i < 10; ++i) classes['0' + i] = static_cast<uint8_t>(i);
  for (size_t i = 0; i < 6; ++i) {
    classes['a' + i] = static_cast<uint8_t>(10 + i);
    classes['A' + i] = static_cast<uint8_t>(10 + i);
  }
  return classes;
}
constexpr std::array<uint8_t, 256> kByteClasses = MakeByteClasses();

// Decodes one source byte outside a comment: every byte's class is stored
// and the write position only moves on past a digit, so no branch is taken.
inline Nibble* DecodeByte(uint8_t byte, Nibble* out) {
  const uint8_t c = kByteClasses[byte];
  *out = c;
  return out + (c < 16 ? 1 : 0);
}

// True when one of the eight bytes of `word` is "/".
inline bool HasSlash(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  const uint64_t x = word ^ (kOnes * '/');
  return ((x - kOnes) & ~x & (kOnes * 0x80)) != 0;
}

// Writes the digits of `size` source bytes to `out` and returns how many.
// `out` may be `bytes` itself: a byte gives at most one digit, so each digit
// lands where a byte already taken stood.
size_t DecodeSourceInto(SourceDecoder& decoder, const uint8_t* bytes, size_t size,
                        Nibble* out) {
  Nibble* const first = out;
  int32_t inComment = decoder.inComment;
  const uint8_t* const end = bytes + size;
  while (bytes < end) {
    if (inComment != 0) {
      // A comment's bytes mean nothing: only its closing "/" is looked for.
      const auto* slash = static_cast<const uint8_t*>(
          std::memchr(bytes, '/', static_cast<size_t>(end - bytes)));
      if (slash == nullptr) break;
      inComment = 0;
      bytes = slash + 1;
      continue;
    }
    // Eight bytes at a time while none of them opens a comment.
    while (end - bytes >= 8) {
      uint64_t word = 0;
      std::memcpy(&word, bytes, sizeof word);
      if (HasSlash(word)) break;
      for (int i = 0; i < 8; ++i) out = DecodeByte(bytes[i], out);
      bytes += 8;
    }
    for (; bytes < end; ++bytes) {
      if (*bytes == '/') {
        inComment = 1;
        ++bytes;
        break;
      }
      out = DecodeByte(*bytes, out);
    }
  }
  decoder.inComment = inComment;
  return static_cast<size_t>(out - first);
}

// The capacity to grow the digits to when `needed` cells must fit: what the
// rest of the file would add at the density seen so far, so that a typical
// load copies its digits only once or twice. At least twice `needed`, so
// that digits late in a file still grow geometrically; at most kMaxGrowth
// times `needed`, so that a mostly empty file costs no memory.
size_t GrownCapacity(size_t needed, uint64_t bytesRead, uint64_t fileSize) {
  const double held = static_cast<double>(needed);
  double guess = 0;
  if (fileSize > bytesRead) {
    const double density = held / static_cast<double>(bytesRead);
    guess = held + 1.0625 * density * static_cast<double>(fileSize - bytesRead);
  }
  return static_cast<size_t>(std::clamp(guess, 2 * held, kMaxGrowth * held));
}

}  // namespace

void DecodeSourceBytes(SourceDecoder& decoder, const uint8_t* bytes, size_t size,
                       std::vector<Nibble>* digits) {
  const size_t held = digits->size();
  digits->resize(held + size);
  const size_t added = DecodeSourceInto(decoder, bytes, size, digits->data() + held);
  digits->resize(held + added);
}

void FinishProgram(std::vector<Nibble> digits, ProgramCode* program) {
  program->codeLength = static_cast<int64_t>(digits.size());
  if (digits.empty()) {
    digits.assign(1, 0);
  } else {
    digits.resize(digits.size() + kSpareCells, 0);
  }
  program->code = std::move(digits);
}

ProgramCode LoadSourceFromMemory(std::string_view bytes) {
  SourceDecoder decoder;
  std::vector<Nibble> digits;
  digits.reserve(bytes.size() + kSpareCells);
  DecodeSourceBytes(decoder, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                    &digits);
  ProgramCode program;
  FinishProgram(std::move(digits), &program);
  program.loadedNibbles = true;
  return program;
}

bool LoadSource(const std::string& sourcePath, ProgramCode* program) {
  *program = ProgramCode();
  // No stream protocols are offered, so a "::" path names nothing.
  if (sourcePath.empty() || sourcePath.find("::") != std::string::npos) return false;
  std::string path = sourcePath;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return false;
  }
  // Decoded in place and only the digits kept, so memory follows the digits
  // however large the file (a sparse one, a long comment) may be.
  SourceDecoder decoder;
  std::vector<Nibble> digits;
  const uint64_t fileSize =
      S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0;
  uint64_t bytesRead = 0;
  // Not cleared: a short source leaves most of its pages untouched.
  const std::unique_ptr<uint8_t[]> block(new uint8_t[kReadBlock]);
  for (;;) {
    const ssize_t n = ::read(fd, block.get(), kReadBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the end of the data, or a read that fails: keep what came
    const size_t added =
        DecodeSourceInto(decoder, block.get(), static_cast<size_t>(n), block.get());
    bytesRead += static_cast<uint64_t>(n);
    const size_t needed = digits.size() + added + kSpareCells;
    if (digits.capacity() < needed) {
      digits.reserve(GrownCapacity(needed, bytesRead, fileSize));
    }
    digits.insert(digits.end(), block.get(), block.get() + added);
  }
  ::close(fd);
  FinishProgram(std::move(digits), program);
  program->loadedNibbles = true;
  return true;
}

}  // namespace hexdelta
