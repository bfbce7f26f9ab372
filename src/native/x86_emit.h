// Machine code for a chain of blocks. Every block of the chain gets an
// entry from C (NativeCode) and a body that other chains jump to directly;
// all chains keep the frame's fields in the same registers.
#ifndef HEXDELTA_NATIVE_X86_EMIT_H_
#define HEXDELTA_NATIVE_X86_EMIT_H_

#include <asmjit/x86.h>

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "core/block_chain.h"
#include "core/decoded_program.h"

namespace hexdelta {

// Where the body of each block that code jumps to lies, 0 while it has
// none: a chain compiled before its successors reaches them once they are
// compiled too. Plain data, never executable.
struct BodySlots {
  std::deque<uint64_t> slots;
  std::unordered_map<const Block*, uint64_t*> of;

  uint64_t* SlotOf(const Block* b) {
    uint64_t*& slot = of[b];
    if (slot == nullptr) slot = &slots.emplace_back(0);
    return slot;
  }
};

struct ChainLabels {
  std::vector<asmjit::Label> entries;  // one per block of the chain, in order
  std::vector<asmjit::Label> bodies;
};

// Emits the chain's code into `a`; `units[i]`, when not null, is the chain's
// block i's planned chain, whose code runs first when its guard passes
// (chain_unit.h).
ChainLabels EmitChain(asmjit::x86::Assembler& a, const std::vector<Block*>& chain,
                      const std::vector<const BlockChain*>& units, BodySlots& bodies,
                      int64_t codeLength);

}  // namespace hexdelta

#endif  // HEXDELTA_NATIVE_X86_EMIT_H_
