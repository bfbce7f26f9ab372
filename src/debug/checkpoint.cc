#include "debug/checkpoint.h"

#include <cstring>
#include <utility>

#include "core/tape_storage.h"
#include "core/tape_view.h"

namespace hexdelta {

Checkpoint TakeCheckpoint(const MachineState& m, uint64_t step, uint64_t inputOffset,
                          uint64_t outputOffset) {
  Checkpoint c;
  c.step = step;
  c.inputOffset = inputOffset;
  c.outputOffset = outputOffset;
  c.tapeOffset = m.tapeOffset;
  c.tapeEnd = m.tapeEnd;
  const TapeView held = ViewTape(m);
  c.cells.assign(held.cells, held.cells + (held.end - held.first));
  c.dataPointer = m.dataPointer;
  c.position = m.position;
  c.direction = m.direction;
  c.skipDepth = m.skipDepth;
  c.previousNibble = m.previousNibble;
  c.haltCount = m.haltCount;
  c.loopStack = m.loopStack;
  return c;
}

void RestoreCheckpoint(const Checkpoint& c, MachineState* m) {
  MachineState restored;
  CreateTape(restored);
  ReserveTape(restored, c.tapeOffset, c.tapeEnd);
  restored.tapeOffset = c.tapeOffset;
  restored.tapeEnd = c.tapeEnd;
  std::memcpy(restored.tape.get() + restored.tapeBase - c.tapeOffset, c.cells.data(),
              c.cells.size());
  restored.dataPointer = c.dataPointer;
  restored.position = c.position;
  restored.direction = c.direction;
  restored.skipDepth = c.skipDepth;
  restored.previousNibble = c.previousNibble;
  restored.haltCount = c.haltCount;
  restored.loopStack = c.loopStack;
  *m = std::move(restored);
}

size_t CheckpointBytes(const Checkpoint& c) {
  return sizeof(Checkpoint) + c.cells.capacity() + c.loopStack.capacity() * sizeof(int64_t);
}

}  // namespace hexdelta
