#include <cstdlib>
#include <cstring>
#include <new>

#include "core/machine.h"

namespace hexdelta {
namespace {

// Reallocates the storage so that it holds `below` cells under address 0 and
// addresses up to `end`, with headroom in the direction of growth so that
// growing by one cell at a time costs amortised O(1).
void ReserveTape(MachineState& m, int64_t below, int64_t end) {
  const int64_t capacityBelow = m.tapeBase;
  const int64_t capacityAbove = m.tapeCapacity - m.tapeBase;
  if (below <= capacityBelow && end <= capacityAbove) return;
  const int64_t held = below + end;
  const int64_t newBelow = below > capacityBelow ? below + held : capacityBelow;
  const int64_t newAbove = end > capacityAbove ? end + held : capacityAbove;
  const int64_t capacity = newBelow + newAbove;
  auto* cells = static_cast<Cell*>(std::calloc(static_cast<size_t>(capacity), 1));
  if (cells == nullptr) throw std::bad_alloc();
  if (m.tape) {
    std::memcpy(cells + newBelow - m.tapeOffset, m.tape.get() + m.tapeBase - m.tapeOffset,
                static_cast<size_t>(TapeSize(m)));
  }
  m.tape.reset(cells);
  m.tapeBase = newBelow;
  m.tapeCapacity = capacity;
}

}  // namespace

void CreateTape(MachineState& m) {
  m.tape.reset();
  m.tapeBase = m.tapeCapacity = 0;
  m.tapeOffset = 0;
  ReserveTape(m, 0, m.tapeEnd);
}

Cell ReadCell(MachineState& m, int64_t address) {
  if (address + m.tapeOffset < 0) {
    ReserveTape(m, -address, m.tapeEnd);
    m.tapeOffset = -address;
  } else if (address >= m.tapeEnd) {
    ReserveTape(m, m.tapeOffset, address + 1);
    m.tapeEnd = address + 1;
  }
  return m.tape[static_cast<size_t>(address + m.tapeBase)];
}

void WriteCell(MachineState& m, int64_t address, Cell value) {
  ReadCell(m, address);
  m.tape[static_cast<size_t>(address + m.tapeBase)] = value;
}

void PushPosition(MachineState& m, int64_t value) { m.loopStack.push_back(value); }

int64_t PopPosition(MachineState& m) {
  if (m.loopStack.empty()) return 0;
  const int64_t top = m.loopStack.back();
  m.loopStack.pop_back();
  return top;
}

}  // namespace hexdelta
