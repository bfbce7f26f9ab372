// What the micro-benchmarks share: files to read programs from, and a console
// that reads from memory and writes nowhere.
#ifndef HEXDELTA_BENCH_MICRO_MICRO_SUPPORT_H_
#define HEXDELTA_BENCH_MICRO_MICRO_SUPPORT_H_

#include <string>
#include <string_view>

#include "console/console.h"

namespace hexdelta {

// The benchmark programs' folder: $HEXDELTA_BENCH_DIR, else the one beside
// the checkout.
std::string BenchDir();
std::string ExamplesDir();

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* err);

// A memory file holding `bytes`, positioned at its start.
int OpenMemoryInput(std::string_view bytes);
// A console reading `inputFd` and writing to /dev/null.
Console NullConsole(int inputFd);

}  // namespace hexdelta

#endif  // HEXDELTA_BENCH_MICRO_MICRO_SUPPORT_H_
