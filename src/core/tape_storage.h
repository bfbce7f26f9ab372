// The storage behind the tape: the held cells with headroom at both ends.
#ifndef HEXDELTA_CORE_TAPE_STORAGE_H_
#define HEXDELTA_CORE_TAPE_STORAGE_H_

#include <cstdint>

#include "core/machine.h"

namespace hexdelta {

// Storage this large or larger is an anonymous mapping, so that growth moves
// pages instead of copying cells and headroom never touched takes no memory.
inline constexpr int64_t kMappedTapeFrom = int64_t{1} << 20;

// Makes the storage hold `below` cells under address 0 and the addresses
// 0 .. end - 1, keeping every held cell at its address and every other cell
// 0. The logical sizes (tapeOffset, tapeEnd) are the caller's to set.
// Throws std::bad_alloc when the memory cannot be had; the tape is then as
// it was.
void ReserveTape(MachineState& m, int64_t below, int64_t end);

}  // namespace hexdelta

#endif  // HEXDELTA_CORE_TAPE_STORAGE_H_
