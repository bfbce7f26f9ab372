#include "trace/tape_text.h"

#include <algorithm>
#include <cstdio>

#include "core/tape_view.h"

namespace hexdelta {
namespace {

// A range is walked by offsets from its first address, so that one ending at
// either end of the 64-bit addresses never needs an address beyond it.
int64_t AddressAt(int64_t first, uint64_t offset) {
  return static_cast<int64_t>(static_cast<uint64_t>(first) + offset);
}

uint64_t OffsetOf(int64_t first, int64_t address) {
  return static_cast<uint64_t>(address) - static_cast<uint64_t>(first);
}

// The offset of the first cell from offset `from` to `span` that a row must
// show: a cell not 0, or the data pointer's. False when there is none. Only
// held cells are scanned, so a range far past the tape costs nothing.
bool NextShown(const MachineState& m, int64_t first, uint64_t from, uint64_t span,
               uint64_t* shown) {
  const TapeView tape = ViewTape(m);
  const int64_t low = AddressAt(first, from);
  const int64_t high = AddressAt(first, span);
  bool found = false;
  const int64_t scanEnd = std::min(high, tape.end - 1);
  for (int64_t a = std::max(low, tape.first); a <= scanEnd; ++a) {
    if (tape.cells[a - tape.first] != 0) {
      *shown = OffsetOf(first, a);
      found = true;
      break;
    }
  }
  const bool pointerIn = m.dataPointer >= low && m.dataPointer <= high;
  if (pointerIn && (!found || OffsetOf(first, m.dataPointer) < *shown)) {
    *shown = OffsetOf(first, m.dataPointer);
    found = true;
  }
  return found;
}

std::string Row(const MachineState& m, int64_t first, uint64_t from, uint64_t to) {
  char text[32];
  std::snprintf(text, sizeof text, "%10lld:",
                static_cast<long long>(AddressAt(first, from)));
  std::string row = text;
  for (uint64_t k = from;; ++k) {
    const int64_t a = AddressAt(first, k);
    std::snprintf(text, sizeof text, " %3u%c", static_cast<unsigned>(PeekCell(m, a)),
                  a == m.dataPointer ? '*' : ' ');
    row += text;
    if (k == to) break;
  }
  while (row.back() == ' ') row.pop_back();
  return row + "\n";
}

}  // namespace

std::string FormatTape(const MachineState& m, int64_t first, int64_t last) {
  std::string text = "cells " + std::to_string(first) + " to " + std::to_string(last) +
                     ", data pointer " + std::to_string(m.dataPointer) + " (*)\n";
  const uint64_t span = OffsetOf(first, last);
  constexpr auto kRow = static_cast<uint64_t>(kTapeRowCells);
  uint64_t row = 0;  // each row starts a whole number of rows into the range
  for (;;) {
    // Zeros to the end of the range fold whole; elsewhere only whole rows do.
    // A range with no cell to show is not the whole of the addresses, as
    // that holds the data pointer, so the count of its zeros fits.
    uint64_t shown = 0;
    const bool any = NextShown(m, first, row, span, &shown);
    const uint64_t zeros = any ? (shown - row) / kRow * kRow : span - row + 1;
    if (zeros >= 2 * kRow) {
      const uint64_t foldEnd = row + zeros - 1;
      char line[96];
      std::snprintf(line, sizeof line, "%10lld: %llu cells of 0, to %lld\n",
                    static_cast<long long>(AddressAt(first, row)),
                    static_cast<unsigned long long>(zeros),
                    static_cast<long long>(AddressAt(first, foldEnd)));
      text += line;
      if (foldEnd == span) break;
      row = foldEnd + 1;
      continue;
    }
    const uint64_t rowEnd = std::min(span, row + kRow - 1);
    text += Row(m, first, row, rowEnd);
    if (rowEnd == span) break;
    row = rowEnd + 1;
  }
  return text;
}

void TapeRowsAround(int64_t address, int64_t* first, int64_t* last) {
  constexpr int64_t kHalf = kTapeRowCells + kTapeRowCells / 2;
  *first = std::clamp(address, INT64_MIN + kHalf, INT64_MAX - kHalf + 1) - kHalf;
  *last = *first + 2 * kHalf - 1;
}

std::string FormatTapeNearPointer(const MachineState& m) {
  int64_t first = 0;
  int64_t last = 0;
  TapeRowsAround(m.dataPointer, &first, &last);
  return FormatTape(m, first, last);
}

std::string FormatWholeTape(const MachineState& m) {
  const TapeView tape = ViewTape(m);
  return FormatTape(m, std::min(tape.first, m.dataPointer),
                    std::max(tape.end - 1, m.dataPointer));
}

}  // namespace hexdelta
