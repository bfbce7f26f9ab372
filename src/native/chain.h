// The blocks compiled together: from a hot block, the blocks the run has
// already gone on to from it, as far as they can be compiled.
#ifndef HEXDELTA_NATIVE_CHAIN_H_
#define HEXDELTA_NATIVE_CHAIN_H_

#include <cstddef>
#include <vector>

#include "core/decoded_program.h"

namespace hexdelta {

inline constexpr size_t kMaxChainBlocks = 48;

// Whether compiled code can run the block: it starts at no breakpoint,
// where the block loop must stop.
bool CanCompile(const Block& b);

// The blocks the straight path, a loop's test either way and a pop have led
// to from `b` so far (null where the run has not gone yet).
std::vector<Block*> KnownSuccessors(const Block& b);

// `hot` first, then those of `along` (the blocks of its unit, when it has
// one), then the blocks reached from them along known successors; all of
// them blocks that can be compiled and have no code yet.
std::vector<Block*> ChooseChain(Block& hot, const std::vector<Block*>& along);

}  // namespace hexdelta

#endif  // HEXDELTA_NATIVE_CHAIN_H_
