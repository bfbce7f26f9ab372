#include "debug/checkpoint.h"

#include <cstring>
#include <utility>

#include "core/tape_storage.h"
#include "core/tape_view.h"

namespace hexdelta {

namespace {

// The fields of `from` other than the tape storage and its place in it.
void CopyFields(const MachineState& from, MachineState* to) {
  to->tapeEnd = from.tapeEnd;
  to->tapeOffset = from.tapeOffset;
  to->dataPointer = from.dataPointer;
  to->direction = from.direction;
  to->loopStack = from.loopStack;
  to->skipDepth = from.skipDepth;
  to->previousNibble = from.previousNibble;
  to->haltCount = from.haltCount;
  to->position = from.position;
}

}  // namespace

Checkpoint TakeCheckpoint(const MachineState& m, uint64_t step, uint64_t inputOffset,
                          uint64_t outputOffset) {
  Checkpoint c;
  c.step = step;
  c.inputOffset = inputOffset;
  c.outputOffset = outputOffset;
  CopyFields(m, &c.machine);
  const TapeView held = ViewTape(m);
  c.cells.assign(held.cells, held.cells + (held.end - held.first));
  return c;
}

void RestoreCheckpoint(const Checkpoint& c, MachineState* m) {
  MachineState restored;
  CreateTape(restored);
  ReserveTape(restored, c.machine.tapeOffset, c.machine.tapeEnd);
  CopyFields(c.machine, &restored);
  std::memcpy(restored.tape.get() + restored.tapeBase - c.machine.tapeOffset,
              c.cells.data(), c.cells.size());
  *m = std::move(restored);
}

size_t CheckpointBytes(const Checkpoint& c) {
  return sizeof(Checkpoint) + c.cells.capacity() +
         c.machine.loopStack.capacity() * sizeof(int64_t);
}

}  // namespace hexdelta
