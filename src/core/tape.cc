/*
 * Keeps the loop stack and gives access to the tape, which grows on reads as well as writes.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/machine.h"
#include "core/tape_storage.h"

namespace hexdelta {

void PushPosition(MachineState& m, int64_t value) { m.loopStack.push_back(value); }

int64_t PopPosition(MachineState& m) {
  if (m.loopStack.empty()) return 0;
  const int64_t top = m.loopStack.back();
  m.loopStack.pop_back();
  return top;
}

void CreateTape(MachineState& m) {
  // Release the old storage first, while its deleter still knows how it was obtained.
  m.tape.reset();
  m.tape.get_deleter() = FreeDeleter();
  m.tapeBase = m.tapeCapacity = 0;
  m.tapeOffset = 0;
  ReserveTape(m, 0, m.tapeEnd);
}

Cell ReadCell(MachineState& m, int64_t address) {
  if (address + m.tapeOffset < 0) {
    // Bounds change only after ReserveTape, which copies cells by the old ones; it may also change
    // tapeBase, so the index is computed last.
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

}  // namespace hexdelta
