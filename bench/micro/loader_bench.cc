// The loader on a source held in memory: the 1 MiB benchmark source when
// present, and generated sources that are always there.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "micro_benches.h"
#include "micro_support.h"

namespace hexdelta {
namespace {

constexpr size_t kGeneratedSize = size_t{1} << 20;

struct LoaderSource {
  std::string name;
  std::string bytes;
};

// Digits in both cases, comments, line ends, spaces and bytes above 127, in
// proportions a hand-written source might have.
std::string MixedSource() {
  static constexpr char kDigits[] = "0123456789abcdefABCDEF";
  std::string bytes;
  bytes.reserve(kGeneratedSize);
  uint32_t state = 12345;
  while (bytes.size() < kGeneratedSize) {
    state = state * 1664525u + 1013904223u;
    const uint32_t pick = state >> 24;
    if (pick < 200) {
      bytes.push_back(kDigits[(state >> 8) % 22]);
    } else if (pick < 204) {
      bytes += "/ a comment, with digits 123 /";
    } else if (pick < 220) {
      bytes += "\r\n";
    } else if (pick < 240) {
      bytes.push_back(' ');
    } else {
      bytes.push_back(static_cast<char>(0x80 | (state >> 8 & 0x7f)));
    }
  }
  return bytes;
}

std::string DigitsOnlySource() {
  std::string bytes(kGeneratedSize, '0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = "0123456789abcdef"[i * 7 % 16];
  return bytes;
}

void LoadFromMemory(benchmark::State& state, const LoaderSource* source) {
  for (auto _ : state) {
    const ProgramCode program = LoadSourceFromMemory(source->bytes);
    benchmark::DoNotOptimize(program.code.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(source->bytes.size()));
}

// The decoding alone, into storage that is already there.
void DecodeBytes(benchmark::State& state, const LoaderSource* source) {
  std::vector<Nibble> digits;
  digits.reserve(source->bytes.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(source->bytes.data());
  for (auto _ : state) {
    digits.clear();
    SourceDecoder decoder;
    DecodeSourceBytes(decoder, bytes, source->bytes.size(), &digits);
    benchmark::DoNotOptimize(digits.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(source->bytes.size()));
}

}  // namespace

void RegisterLoaderBenchmarks() {
  // Kept for the process's lifetime: the registered benchmarks point into it.
  static std::vector<LoaderSource> sources;
  sources.push_back({"mixed_1m", MixedSource()});
  sources.push_back({"digits_1m", DigitsOnlySource()});
  LoaderSource benchSource{"load_1m", ""};
  std::string err;
  if (ReadWholeFile(BenchDir() + "/programs/load_1048576.hex", &benchSource.bytes,
                    &err)) {
    sources.push_back(std::move(benchSource));
  } else {
    std::fprintf(stderr, "hexdelta_microbench: skipping load_1m (%s)\n", err.c_str());
  }
  for (const LoaderSource& source : sources) {
    benchmark::RegisterBenchmark(("LoadSourceFromMemory/" + source.name).c_str(),
                                 LoadFromMemory, &source);
    benchmark::RegisterBenchmark(("DecodeSourceBytes/" + source.name).c_str(),
                                 DecodeBytes, &source);
  }
}

}  // namespace hexdelta
