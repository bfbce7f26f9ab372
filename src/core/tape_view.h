// The tape as code outside the core reads it: the held cells in address
// order, so that no tool or page needs to know how the storage is laid out.
#ifndef HEXDELTA_CORE_TAPE_VIEW_H_
#define HEXDELTA_CORE_TAPE_VIEW_H_

#include <cstdint>

#include "core/machine.h"

namespace hexdelta {

struct TapeView {
  int64_t first = 0;  // lowest held address
  int64_t end = 0;    // one past the highest held address; first == end: none
  // The cell at address a is cells[a - first], for first <= a < end. Valid
  // until the machine's next step or tape change.
  const Cell* cells = nullptr;
};

// The held cells; none before the tape is created.
TapeView ViewTape(const MachineState& m);

// The cell at `address` without growing the tape: 0 outside the held cells.
Cell PeekCell(const MachineState& m, int64_t address);

}  // namespace hexdelta

#endif  // HEXDELTA_CORE_TAPE_VIEW_H_
