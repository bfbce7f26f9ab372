// The tape as text, for the tools that show it after a run or at a breakpoint.
#ifndef HEXDELTA_TOOLS_TRACE_TAPE_TEXT_H_
#define HEXDELTA_TOOLS_TRACE_TAPE_TEXT_H_

#include <cstdint>
#include <string>

#include "core/machine.h"

namespace hexdelta {

inline constexpr int64_t kTapeRowCells = 16;

// A heading, then rows of kTapeRowCells cells from `first` to `last`
// (inclusive), the data pointer's cell marked with "*". Two or more rows of
// zeros in a row fold into one line. Cells the tape does not hold are 0.
// Every line ends with a line end.
std::string FormatTape(const MachineState& m, int64_t first, int64_t last);

// The three rows of cells that FormatTapeNearPointer shows around `address`,
// its cell in the middle one; moved to fit at the ends of the addresses.
void TapeRowsAround(int64_t address, int64_t* first, int64_t* last);

// Three rows of cells around the data pointer, its cell in the middle one.
std::string FormatTapeNearPointer(const MachineState& m);

// Every cell the tape holds.
std::string FormatWholeTape(const MachineState& m);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_TRACE_TAPE_TEXT_H_
