// The limit row for the load: reads a source in large blocks and counts its
// hex digits outside comments ("/" toggles a comment), the least any loader
// has to do. Prints the count.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr size_t kBlock = size_t{1} << 20;
constexpr uint8_t kDigit = 1;
constexpr uint8_t kSlash = 2;

constexpr std::array<uint8_t, 256> MakeByteClasses() {
  std::array<uint8_t, 256> classes{};
  for (int c = '0'; c <= '9'; ++c) classes[static_cast<size_t>(c)] = kDigit;
  for (int c = 'a'; c <= 'f'; ++c) classes[static_cast<size_t>(c)] = kDigit;
  for (int c = 'A'; c <= 'F'; ++c) classes[static_cast<size_t>(c)] = kDigit;
  classes['/'] = kSlash;
  return classes;
}
constexpr std::array<uint8_t, 256> kByteClasses = MakeByteClasses();

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_count_digits FILE\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror("bench_count_digits: open");
    return 1;
  }
  std::vector<uint8_t> block(kBlock);
  uint64_t count = 0;
  uint64_t inComment = 0;
  for (;;) {
    const ssize_t n = read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::perror("bench_count_digits: read");
      return 1;
    }
    if (n == 0) break;
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
      const uint8_t c = kByteClasses[block[i]];
      inComment ^= uint64_t{c} >> 1;
      count += (uint64_t{c} & kDigit) & (inComment ^ 1);
    }
  }
  close(fd);
  std::printf("%" PRIu64 "\n", count);
  return 0;
}
