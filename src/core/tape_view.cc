#include "core/tape_view.h"

namespace hexdelta {

TapeView ViewTape(const MachineState& m) {
  if (!m.tape) return TapeView{};
  return TapeView{-m.tapeOffset, m.tapeEnd, m.tape.get() + (m.tapeBase - m.tapeOffset)};
}

Cell PeekCell(const MachineState& m, int64_t address) {
  const TapeView view = ViewTape(m);
  if (address < view.first || address >= view.end) return 0;
  return view.cells[address - view.first];
}

}  // namespace hexdelta
