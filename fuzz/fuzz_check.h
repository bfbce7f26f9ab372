// The fuzz targets' one way to report a broken property: what failed, where,
// then an abort, which libFuzzer takes as a crash and keeps the input of.
#ifndef HEXDELTA_FUZZ_FUZZ_CHECK_H_
#define HEXDELTA_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void FuzzCheckFailed(const char* condition, const char* file,
                                         int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : FuzzCheckFailed(#condition, __FILE__, __LINE__))

#endif  // HEXDELTA_FUZZ_FUZZ_CHECK_H_
