#include "trace/tape_text.h"

#include <algorithm>
#include <cstdio>

#include "core/tape_view.h"

namespace hexdelta {
namespace {

// The first address from `from` on that a row must show: a cell not 0, or
// the data pointer's. last + 1 when there is none. Only held cells are
// scanned, so a range far past the tape costs nothing.
int64_t NextShown(const MachineState& m, int64_t from, int64_t last) {
  const TapeView tape = ViewTape(m);
  const int64_t scanEnd = std::min(last, tape.end - 1);
  int64_t a = std::max(from, tape.first);
  while (a <= scanEnd && PeekCell(m, a) == 0) ++a;
  if (a > scanEnd) a = last + 1;
  if (m.dataPointer >= from && m.dataPointer < a) a = m.dataPointer;
  return a;
}

std::string Row(const MachineState& m, int64_t first, int64_t last) {
  char text[32];
  std::snprintf(text, sizeof text, "%10lld:", static_cast<long long>(first));
  std::string row = text;
  for (int64_t a = first; a <= last; ++a) {
    std::snprintf(text, sizeof text, " %3u%c", static_cast<unsigned>(PeekCell(m, a)),
                  a == m.dataPointer ? '*' : ' ');
    row += text;
  }
  while (row.back() == ' ') row.pop_back();
  return row + "\n";
}

}  // namespace

std::string FormatTape(const MachineState& m, int64_t first, int64_t last) {
  std::string text = "cells " + std::to_string(first) + " to " + std::to_string(last) +
                     ", data pointer " + std::to_string(m.dataPointer) + " (*)\n";
  int64_t row = first;
  while (row <= last) {
    // Zeros to the end of the range fold whole; elsewhere only whole rows do.
    const int64_t shown = NextShown(m, row, last);
    const int64_t foldEnd =
        shown > last ? last : row + (shown - row) / kTapeRowCells * kTapeRowCells - 1;
    const int64_t zeros = foldEnd - row + 1;
    if (zeros >= 2 * kTapeRowCells) {
      char line[96];
      std::snprintf(line, sizeof line, "%10lld: %lld cells of 0, to %lld\n",
                    static_cast<long long>(row), static_cast<long long>(zeros),
                    static_cast<long long>(foldEnd));
      text += line;
      row = foldEnd + 1;
      continue;
    }
    const int64_t rowEnd = std::min(last, row + kTapeRowCells - 1);
    text += Row(m, row, rowEnd);
    row = rowEnd + 1;
  }
  return text;
}

std::string FormatTapeNearPointer(const MachineState& m) {
  const int64_t half = kTapeRowCells + kTapeRowCells / 2;
  return FormatTape(m, m.dataPointer - half, m.dataPointer + half - 1);
}

std::string FormatWholeTape(const MachineState& m) {
  const TapeView tape = ViewTape(m);
  return FormatTape(m, std::min(tape.first, m.dataPointer),
                    std::max(tape.end - 1, m.dataPointer));
}

}  // namespace hexdelta
