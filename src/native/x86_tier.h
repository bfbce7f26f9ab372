// The code tier for x86-64, with asmjit: hot chains of blocks become
// machine code in a bounded code cache.
#ifndef HEXDELTA_NATIVE_X86_TIER_H_
#define HEXDELTA_NATIVE_X86_TIER_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/code_tier.h"

namespace hexdelta {

struct X86TierOptions {
  // Runs of a block before it is compiled: past what short runs make, so
  // that they never pay for compiling.
  uint32_t compileAfter = 16384;
  size_t cacheBytes = size_t{4} << 20;  // flushed when full
};

// Where no code cache can be had, the blocks run interpreted.
std::unique_ptr<CodeTier> MakeX86Tier(const X86TierOptions& options = {});

}  // namespace hexdelta

#endif  // HEXDELTA_NATIVE_X86_TIER_H_
