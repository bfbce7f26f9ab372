// A block chain (block_chain.h) compiled as one unit: one guard for the
// whole chain, every link's cell operations at offsets from the chain's
// start, and one move of the data pointer where the unit leaves it.
#ifndef HEXDELTA_NATIVE_CHAIN_UNIT_H_
#define HEXDELTA_NATIVE_CHAIN_UNIT_H_

#include <vector>

#include "core/block_chain.h"
#include "core/decoded_program.h"

namespace hexdelta {

// Whether compiled code has a unit for every link of the chain; a chain
// with any other link stays the blocks' own code.
bool RunsAsUnit(const BlockChain& chain);

// `hot`'s chain, planned now from the ways the run has taken, when it runs
// as a unit; else null.
const BlockChain* UnitChain(DecodedProgram& decoded, Block& hot);

// The blocks of the unit's links, in order, each once.
std::vector<Block*> UnitBlocks(const BlockChain& unit);

}  // namespace hexdelta

#endif  // HEXDELTA_NATIVE_CHAIN_UNIT_H_
