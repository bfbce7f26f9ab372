// A checkpoint: the whole machine at one step of a debugging session, with
// how far its input and output had gone, so that the session can go back to
// that step and replay from it exactly.
#ifndef HEXDELTA_DEBUG_CHECKPOINT_H_
#define HEXDELTA_DEBUG_CHECKPOINT_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/machine.h"

namespace hexdelta {

struct Checkpoint {
  uint64_t step = 0;          // steps executed before it
  uint64_t inputOffset = 0;   // input bytes read
  uint64_t outputOffset = 0;  // output bytes written
  // Every field of the machine but its tape storage, which stays empty...
  MachineState machine;
  // ...for the held cells, from address -machine.tapeOffset on.
  std::vector<Cell> cells;
};

Checkpoint TakeCheckpoint(const MachineState& m, uint64_t step, uint64_t inputOffset,
                          uint64_t outputOffset);
// Makes `m` the machine the checkpoint holds, its tape holding exactly the
// cells it held then.
void RestoreCheckpoint(const Checkpoint& checkpoint, MachineState* m);
// The memory the checkpoint keeps.
size_t CheckpointBytes(const Checkpoint& checkpoint);

}  // namespace hexdelta

#endif  // HEXDELTA_DEBUG_CHECKPOINT_H_
