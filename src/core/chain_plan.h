// A block's chain (block_chain.h) planned from the ways the run has taken.
#ifndef HEXDELTA_CORE_CHAIN_PLAN_H_
#define HEXDELTA_CORE_CHAIN_PLAN_H_

#include "core/block_chain.h"
#include "core/decoded_program.h"

namespace hexdelta {

// The chain from `first` along the ways the run has taken so far, kept in
// decoded.chains; null when it would hold one block only.
BlockChain* PlanChain(DecodedProgram& decoded, Block& first);

}  // namespace hexdelta

#endif  // HEXDELTA_CORE_CHAIN_PLAN_H_
