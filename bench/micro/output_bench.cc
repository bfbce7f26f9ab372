// The output path: bytes and text through the console's buffer to /dev/null,
// in the sizes programs write them (one cell, a number, a character).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "micro_support.h"

namespace hexdelta {
namespace {

constexpr size_t kBytesPerIteration = size_t{1} << 20;

void BM_WriteBytes(benchmark::State& state) {
  const size_t chunk = static_cast<size_t>(state.range(0));
  const std::vector<uint8_t> bytes(chunk, '.');
  // This benchmark only writes, so the console gets no input descriptor.
  Console console = NullConsole(-1);
  for (auto _ : state) {
    // The loop stops at the first multiple of chunk that reaches 1 MiB: chunk 64 takes 16384
    // writes, and chunk 3 takes 349526.
    for (size_t done = 0; done < kBytesPerIteration; done += chunk) {
      WriteBytes(console, bytes.data(), chunk);
    }
    // Flushing inside the timed loop makes each iteration pay for the bytes it left in the buffer.
    FlushOutput(console);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kBytesPerIteration));
}
BENCHMARK(BM_WriteBytes)->Arg(1)->Arg(2)->Arg(3)->Arg(64)->Arg(1 << 16);

void BM_WriteText(benchmark::State& state, const char16_t* piece) {
  const Text text(piece);
  std::string encoded;
  EncodeText(text, &encoded);
  // The encoded size sets the count, rounded down to whole pieces: three bytes give 349525 writes,
  // or 1048575 bytes, and that product is what the rate below reports.
  const size_t writes = kBytesPerIteration / encoded.size();
  Console console = NullConsole(-1);
  for (auto _ : state) {
    for (size_t i = 0; i < writes; ++i) WriteText(console, text);
    FlushOutput(console);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(writes * encoded.size()));
}
BENCHMARK_CAPTURE(BM_WriteText, number, u"255");
BENCHMARK_CAPTURE(BM_WriteText, ascii_char, u"A");
BENCHMARK_CAPTURE(BM_WriteText, two_byte_char, u"\u00e9");

}  // namespace
}  // namespace hexdelta
