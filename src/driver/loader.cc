#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "driver/driver.h"

namespace hexdelta {
namespace {

constexpr uint8_t kIgnored = 16;
constexpr size_t kReadBlock = size_t{1} << 20;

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

}  // namespace

void DecodeSourceBytes(SourceDecoder& decoder, const uint8_t* bytes, size_t size,
                       std::vector<Nibble>* digits) {
  const size_t held = digits->size();
  digits->resize(held + size);
  Nibble* const first = digits->data();
  Nibble* out = first + held;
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
  digits->resize(static_cast<size_t>(out - first));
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

void LoadSourceFromMemory(SourceDecoder& decoder, std::string_view bytes,
                          ProgramCode* program) {
  std::vector<Nibble> digits;
  digits.reserve(bytes.size() + kSpareCells);
  DecodeSourceBytes(decoder, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                    &digits);
  FinishProgram(std::move(digits), program);
}

bool LoadSource(const std::string& sourcePath, SourceDecoder& decoder,
                ProgramCode* program) {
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
  std::vector<Nibble> digits;
  if (S_ISREG(info.st_mode) && info.st_size > 0) {
    digits.reserve(static_cast<size_t>(info.st_size) + kSpareCells);
  }
  std::vector<uint8_t> block(kReadBlock);
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the end of the data, or a read that fails: keep what came
    DecodeSourceBytes(decoder, block.data(), static_cast<size_t>(n), &digits);
  }
  ::close(fd);
  FinishProgram(std::move(digits), program);
  return true;
}

}  // namespace hexdelta
