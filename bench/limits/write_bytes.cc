// The limit row for the output: writes N bytes to standard output in large
// blocks, the least any program writing N bytes has to do.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kBlock = size_t{1} << 20;

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  const unsigned long long total = argc == 2 ? std::strtoull(argv[1], &end, 10) : 0;
  if (argc != 2 || end == argv[1] || *end != '\0') {
    std::fprintf(stderr, "usage: bench_write_bytes N\n");
    return 2;
  }
  const std::vector<uint8_t> block(kBlock, '.');
  uint64_t left = total;
  while (left > 0) {
    const size_t want = left < kBlock ? static_cast<size_t>(left) : kBlock;
    const ssize_t n = write(1, block.data(), want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::perror("bench_write_bytes: write");
      return 1;
    }
    left -= static_cast<uint64_t>(n);
  }
  return 0;
}
