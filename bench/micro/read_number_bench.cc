// The readers of "," lines that the input already holds, on a megabyte of
// number lines in every notation: the 16-byte window (x86-64), the byte
// loop and the channel's decoder, each falling back as the engine's read
// does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "core/read_number_held.h"
#include "core/read_number_window.h"

namespace hexdelta {
namespace {

constexpr size_t kLinesSize = size_t{1} << 20;

// Mostly plain decimals, then signs, "$" and "%" numbers, blanks, carriage
// returns before, inside and after the digits, a tail, now and then a byte
// from 128 up; 16 bytes past the last line, for its window.
std::string NumberLines() {
  static constexpr char kHex[] = "0123456789abcdefABCDEF";
  std::string text;
  uint32_t state = 2027;
  const auto next = [&state](uint32_t n) {
    state = state * 1664525U + 1013904223U;
    return (state >> 8) % n;
  };
  while (text.size() < kLinesSize) {
    const uint32_t shape = next(100);
    if (shape < 10) text += ' ';
    if (shape >= 10 && shape < 40) text += '\r';
    if (shape >= 40 && shape < 52) text += '-';
    const uint32_t notation = next(10);
    const uint32_t base = notation == 0 ? 2 : notation == 1 ? 16 : 10;
    if (base != 10) text += base == 2 ? '%' : '$';
    const uint32_t digits = 1 + next(base == 2 ? 12 : 4);
    for (uint32_t k = 0; k < digits; ++k) {
      text += kHex[next(base == 16 ? 22 : base)];
      if (shape >= 52 && shape < 55 && k == 0) text += '\r';
    }
    if (shape >= 55 && shape < 60) text += "x1";
    if (shape == 60) text += "\xc3\xa9";
    if (shape >= 61 && shape < 70) text += '\r';
    text += '\n';
  }
  return text + std::string(16, '\n');
}

enum class Reader { kWindow, kByteLoop, kDecoder };

void BM_HeldLines(benchmark::State& state, Reader first) {
  const std::string text = NumberLines();
  const auto* const begin = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* const end = begin + text.size() - 16;
  int64_t lines = 0;
  for (auto _ : state) {
    uint32_t cells = 0;
    for (const uint8_t* p = begin; p < end; ++lines) {
#ifdef HEXDELTA_NUMBER_WINDOW
      WindowLine window;
      if (first == Reader::kWindow && ReadWindowLine(p, &window)) {
        cells += window.cell;
        p = window.after;
        continue;
      }
#endif
      HeldLine line;
      if ((first == Reader::kDecoder || !ReadAsciiNumberLine(p, end, &line)) &&
          !ReadDecodedNumberLine(p, end, &line)) {
        break;
      }
      cells += static_cast<uint8_t>(line.number);
      p = line.after;
    }
    benchmark::DoNotOptimize(cells);
  }
  state.SetItemsProcessed(lines);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(end - begin));
}
#ifdef HEXDELTA_NUMBER_WINDOW
BENCHMARK_CAPTURE(BM_HeldLines, window, Reader::kWindow);
#endif
BENCHMARK_CAPTURE(BM_HeldLines, byte_loop, Reader::kByteLoop);
BENCHMARK_CAPTURE(BM_HeldLines, decoder, Reader::kDecoder);

}  // namespace
}  // namespace hexdelta
