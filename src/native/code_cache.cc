/*
 * Manages one anonymous mapping that compiled code fills from front to back. For each piece the
 * order is NextCodePlace, OpenCode, the caller's write, then SealCode, which alone advances
 * `used`; until then NextCodePlace gives the same place again. Protection changes in whole pages,
 * so earlier code sharing a page with an opened piece cannot run until that piece is sealed.
 */
#include "native/code_cache.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hexdelta {
namespace {

uintptr_t PageSize() {
  static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

// The pages that hold [at, at + size).
bool Protect(const uint8_t* at, size_t size, int protection, std::string* err) {
  const uintptr_t page = PageSize();
  const uintptr_t first = reinterpret_cast<uintptr_t>(at) / page * page;
  // Rounds up, as `first` rounds down: with 4096-byte pages, address 4100 and size 5000 give 4096
  // to 12288, two pages.
  const uintptr_t end = (reinterpret_cast<uintptr_t>(at) + size + page - 1) / page * page;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the page that holds `at`
  if (::mprotect(reinterpret_cast<void*>(first), end - first, protection) == 0) return true;
  *err = std::string("cannot change the code pages' protection: ") + std::strerror(errno);
  return false;
}

}  // namespace

bool CreateCodeCache(size_t bytes, CodeCache* cache, std::string* err) {
  const uintptr_t page = PageSize();
  const size_t rounded = (bytes + page - 1) / page * page;
  void* p = ::mmap(nullptr, rounded, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    *err = std::string("cannot map the code cache: ") + std::strerror(errno);
    return false;
  }
  cache->base = static_cast<uint8_t*>(p);
  cache->bytes = rounded;
  cache->used = 0;
  return true;
}

void DestroyCodeCache(CodeCache& cache) {
  if (cache.base != nullptr) ::munmap(cache.base, cache.bytes);
  cache = CodeCache{};
}

uint8_t* NextCodePlace(const CodeCache& cache, size_t size) {
  // Each piece starts on a cache line.
  const size_t at = (cache.used + 63) / 64 * 64;
  // Testing `at` first keeps the unsigned subtraction from wrapping when rounding up has passed
  // the end.
  if (at > cache.bytes || size > cache.bytes - at) return nullptr;
  return cache.base + at;
}

bool OpenCode(uint8_t* at, size_t size, std::string* err) {
  return Protect(at, size, PROT_READ | PROT_WRITE, err);
}

bool SealCode(CodeCache& cache, uint8_t* at, size_t size, std::string* err) {
  if (!Protect(at, size, PROT_READ | PROT_EXEC, err)) return false;
  // Measured from the base rather than added up, so the alignment gap before the piece counts as
  // used.
  cache.used = static_cast<size_t>(at + size - cache.base);
  return true;
}

// The address range stays mapped, so `base` remains valid for new code, but pointers to earlier
// code must no longer be called.
void FlushCodeCache(CodeCache& cache) {
  ::mprotect(cache.base, cache.bytes, PROT_NONE);
  ::madvise(cache.base, cache.bytes, MADV_DONTNEED);
  cache.used = 0;
}

}  // namespace hexdelta
