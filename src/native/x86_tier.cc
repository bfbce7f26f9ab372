#include "native/x86_tier.h"

#include <asmjit/x86.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <string>
#include <vector>

#include "native/chain.h"
#include "native/chain_unit.h"
#include "native/code_cache.h"
#include "native/x86_emit.h"

namespace hexdelta {
namespace {

struct X86Tier final : CodeTier {
  size_t cacheBytes = 0;
  CodeCache cache;  // mapped at the first compile: a short run never pays for it
  std::vector<Block*> compiled;  // every block with code, for a flush
  BodySlots bodies;

  X86Tier() = default;
  X86Tier(const X86Tier&) = delete;
  X86Tier& operator=(const X86Tier&) = delete;
  ~X86Tier() override { DestroyCodeCache(cache); }

  void Compile(DecodedProgram& decoded, Block& hot) override;
  void CompileChain(DecodedProgram& decoded, Block& hot);
  bool Place(const std::vector<Block*>& chain,
             const std::vector<const BlockChain*>& units, int64_t codeLength);
  void Flush();
};

// The blocks the chain's blocks go on to on the straight path, and after
// the skip of a loop's body: made now, as the block loop would make them
// there, so that the code goes on to them instead of leaving for ever at a
// block compiled before it had run that way. The code cannot leave after a
// fold or a read, so it needs the block after those.
void KnowSuccessors(DecodedProgram& decoded, const std::vector<Block*>& chain) {
  for (Block* b : chain) {
    if (b->end != BlockEnd::kClose) NextBlock(decoded, *b);
    if (b->end == BlockEnd::kOpen && !b->skipPlanned) PlanBlockSkip(decoded, *b);
  }
}

// The unit of each block of the chain, `hot`'s first: the others' chains
// planned now. Each unit goes on from its links' blocks' ends, which need
// their ways on even when those blocks have code of their own.
std::vector<const BlockChain*> ChainUnits(DecodedProgram& decoded,
                                          const std::vector<Block*>& chain,
                                          const BlockChain* hot) {
  std::vector<const BlockChain*> units{hot};
  for (size_t i = 1; i < chain.size(); ++i) {
    const BlockChain* const unit = UnitChain(decoded, *chain[i]);
    if (unit != nullptr) KnowSuccessors(decoded, UnitBlocks(*unit));
    units.push_back(unit);
  }
  return units;
}

void X86Tier::Flush() {
  for (Block* b : compiled) {
    b->native = nullptr;
    b->nativeBody = nullptr;
    b->runs = 0;
  }
  compiled.clear();
  bodies = BodySlots{};  // no code is left that reads them
  FlushCodeCache(cache);
  ++flushes;
}

// Emits the chain and puts it in the cache; false when it does not fit.
bool X86Tier::Place(const std::vector<Block*>& chain,
                    const std::vector<const BlockChain*>& units, int64_t codeLength) {
  asmjit::CodeHolder code;
  if (code.init(asmjit::Environment::host()) != asmjit::kErrorOk) return false;
  asmjit::x86::Assembler a(&code);
  const ChainLabels labels = EmitChain(a, chain, units, bodies, codeLength);
  if (code.flatten() != asmjit::kErrorOk ||
      code.resolveUnresolvedLinks() != asmjit::kErrorOk) {
    return false;
  }
  const size_t size = code.codeSize();
  uint8_t* const at = NextCodePlace(cache, size);
  std::string err;
  if (at == nullptr ||
      code.relocateToBase(reinterpret_cast<uint64_t>(at)) != asmjit::kErrorOk ||
      code.codeSize() > size || !OpenCode(at, size, &err)) {
    return false;
  }
  code.copyFlattenedData(at, size, asmjit::CopySectionFlags::kPadTargetBuffer);
  if (!SealCode(cache, at, size, &err)) return false;
  for (size_t i = 0; i < chain.size(); ++i) {
    // What may fail to allocate comes first: a block is given code only
    // once a flush can find it.
    Block* const b = chain[i];
    uint64_t* const slot = bodies.SlotOf(b);
    compiled.push_back(b);
    b->native =
        reinterpret_cast<NativeCode>(at + code.labelOffsetFromBase(labels.entries[i]));
    b->nativeBody = at + code.labelOffsetFromBase(labels.bodies[i]);
    *slot = reinterpret_cast<uint64_t>(b->nativeBody);
  }
  return true;
}

void X86Tier::Compile(DecodedProgram& decoded, Block& hot) {
  try {
    CompileChain(decoded, hot);
  } catch (const std::bad_alloc&) {
    // Compiling is never worth failing the run for: the blocks run on
    // interpreted, and the run fails only where it would without the tier.
    compileAfter = 0;
  }
}

void X86Tier::CompileChain(DecodedProgram& decoded, Block& hot) {
  if (!CanCompile(hot)) return;
  std::string err;
  if (cache.base == nullptr && !CreateCodeCache(cacheBytes, &cache, &err)) {
    // No memory for code: the block stays interpreted, and so do the rest.
    compileAfter = 0;
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  const int64_t codeLength = decoded.program->codeLength;
  const BlockChain* const unit = UnitChain(decoded, hot);
  const std::vector<Block*> along =
      unit != nullptr ? UnitBlocks(*unit) : std::vector<Block*>{};
  KnowSuccessors(decoded, along);
  std::vector<Block*> chain = ChooseChain(hot, along);
  KnowSuccessors(decoded, chain);
  std::vector<const BlockChain*> units = ChainUnits(decoded, chain, unit);
  bool placed = Place(chain, units, codeLength);
  if (!placed && cache.used != 0) {
    // Full: everything compiled so far goes, and the chain is made again
    // without jumps into the old code.
    Flush();
    chain = ChooseChain(hot, along);
    KnowSuccessors(decoded, chain);
    units = ChainUnits(decoded, chain, unit);
    placed = Place(chain, units, codeLength);
  }
  if (placed) {
    ++chainsCompiled;
    blocksCompiled += chain.size();
    unitsCompiled += static_cast<uint64_t>(
        std::count_if(units.begin(), units.end(), [](const BlockChain* u) { return u != nullptr; }));
  }
  compileSeconds +=
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

std::unique_ptr<CodeTier> MakeX86Tier(const X86TierOptions& options) {
  auto tier = std::make_unique<X86Tier>();
  tier->cacheBytes = options.cacheBytes;
  tier->compileAfter = options.compileAfter;
  return tier;
}

}  // namespace hexdelta
