// Memory for compiled code, of a fixed size. Code is written while its pages
// are readable and writable, then they become readable and executable:
// no page of the cache is ever writable and executable at once (mprotect,
// one mapping). When it is full the tier flushes it and starts again.
#ifndef HEXDELTA_NATIVE_CODE_CACHE_H_
#define HEXDELTA_NATIVE_CODE_CACHE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace hexdelta {

struct CodeCache {
  uint8_t* base = nullptr;
  size_t bytes = 0;
  size_t used = 0;
};

// Reserves `bytes` of address space, none of it accessible yet.
bool CreateCodeCache(size_t bytes, CodeCache* cache, std::string* err);
void DestroyCodeCache(CodeCache& cache);

// Where code of `size` bytes goes next; null when the cache has no room.
uint8_t* NextCodePlace(const CodeCache& cache, size_t size);

// Makes the pages under [at, at + size) writable (and not executable), so
// that the caller may write its code there. Then SealCode makes them
// executable (and not writable), and counts the bytes used.
bool OpenCode(uint8_t* at, size_t size, std::string* err);
bool SealCode(CodeCache& cache, uint8_t* at, size_t size, std::string* err);

// Drops all code: every page inaccessible again, the cache empty.
void FlushCodeCache(CodeCache& cache);

}  // namespace hexdelta

#endif  // HEXDELTA_NATIVE_CODE_CACHE_H_
