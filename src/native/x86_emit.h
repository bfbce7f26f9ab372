// Machine code for a chain of blocks. Every block of the chain gets an
// entry from C (NativeCode) and a body that other chains jump to directly;
// all chains keep the frame's fields in the same registers.
#ifndef HEXDELTA_NATIVE_X86_EMIT_H_
#define HEXDELTA_NATIVE_X86_EMIT_H_

#include <asmjit/x86.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/decoded_program.h"

namespace hexdelta {

// Bodies of blocks compiled before, by their address.
using CompiledBodies = std::unordered_map<const Block*, uint64_t>;

struct ChainLabels {
  std::vector<asmjit::Label> entries;  // one per block of the chain, in order
  std::vector<asmjit::Label> bodies;
};

// Emits the chain's code into `a`.
ChainLabels EmitChain(asmjit::x86::Assembler& a, const std::vector<Block*>& chain,
                      const CompiledBodies& bodies, int64_t codeLength);

}  // namespace hexdelta

#endif  // HEXDELTA_NATIVE_X86_EMIT_H_
