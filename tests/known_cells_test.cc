// The cells a chain knows at each operation, and the chain rewritten with
// them: on small chains made by hand, link by link, and on the chains the
// planner makes from programs that the equivalence tables also run.
#include "core/known_cells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "core/block_chain.h"
#include "core/decoded_program.h"
#include "core/known_rewrites.h"
#include "core/loop_fold.h"
#include "machine_test_util.h"
#include "test_console.h"

namespace hexdelta {
namespace {

CellOp Add(int32_t offset, uint8_t addend) {
  return CellOp{offset, CellOpKind::kAdd, 1, addend};
}
CellOp Change(int32_t offset, uint8_t multiplier, uint8_t addend) {
  return CellOp{offset, CellOpKind::kChange, multiplier, addend};
}
CellOp Set(int32_t offset, uint8_t value) { return Change(offset, 0, value); }
CellOp Write(int32_t offset, CellOpKind kind = CellOpKind::kWriteNumber) {
  return CellOp{offset, kind};
}
CellOp Span(int32_t offset, uint16_t units, uint8_t addend) {
  CellOp op{offset, CellOpKind::kAddSpan, 1, addend};
  op.units = units;
  return op;
}
CellOp Repeat(int32_t offset, uint16_t units) {
  CellOp op{offset, CellOpKind::kWriteRepeat};
  op.unitFirst = CellOpKind::kWriteChar;
  op.unitSecond = CellOpKind::kWriteNumber;
  op.units = units;
  return op;
}

// A loop folded in place: the tested cell's map first.
LoopFold InPlace(std::vector<CellMap> maps, uint64_t passSteps = 4) {
  LoopFold fold;
  fold.shape = FoldShape::kInPlace;
  fold.passSteps = passSteps;
  fold.maps = std::move(maps);
  return fold;
}

const LoopFold kCountDown = InPlace({{0, 1, 255}, {1, 1, 2}});
const LoopFold kCountDownDoubling = InPlace({{0, 1, 255}, {1, 2, 1}});
const LoopFold kNeverEnds = InPlace({{0, 1, 2}});  // an odd cell never reaches 0

struct LinkSketch {
  LinkKind kind;
  std::vector<CellOp> ops;
  int32_t endOffset = 0;
  const LoopFold* fold = nullptr;
  uint32_t afterIf = 0;
};

BlockChain Sketch(const std::vector<LinkSketch>& sketch) {
  BlockChain chain;
  for (const LinkSketch& s : sketch) {
    ChainLink link{nullptr, s.kind};
    link.steps = static_cast<uint32_t>(s.ops.size()) + 1;
    link.endOffset = s.endOffset;
    link.fold = s.fold;
    link.afterIf = s.afterIf;
    link.skipSteps = s.kind == LinkKind::kLoop || s.kind == LinkKind::kIf ? 3 : 0;
    link.opsBegin = static_cast<uint32_t>(chain.ops.size());
    chain.ops.insert(chain.ops.end(), s.ops.begin(), s.ops.end());
    link.opsEnd = static_cast<uint32_t>(chain.ops.size());
    chain.links.push_back(link);
  }
  return chain;
}

// The value each operation finds in its cell, "?" where it is not known.
std::string KnownBeforeEachOp(const BlockChain& chain) {
  std::string text;
  for (const std::optional<Cell>& value : KnownBeforeOps(chain)) {
    if (!text.empty()) text += ' ';
    text += value ? std::to_string(*value) : "?";
  }
  return text;
}

struct KnowledgeCase {
  const char* name;
  std::vector<LinkSketch> links;
  const char* known;
};

void PrintTo(const KnowledgeCase& c, std::ostream* os) { *os << c.name; }

class Knowledge : public testing::TestWithParam<KnowledgeCase> {};

TEST_P(Knowledge, AtEachOperation) {
  EXPECT_EQ(KnownBeforeEachOp(Sketch(GetParam().links)), GetParam().known);
}

using K = LinkKind;

INSTANTIATE_TEST_SUITE_P(
    Table, Knowledge,
    testing::Values(
        KnowledgeCase{"NothingAtTheStart",
                      {{K::kLast, {Add(0, 1), Write(1), Change(2, 3, 1)}}},
                      "? ? ?"},
        KnowledgeCase{
            "ASetThenAddsAndChanges",
            {{K::kLast, {Set(0, 5), Add(0, 3), Change(0, 3, 1), Write(0), Add(1, 1)}}},
            "? 5 8 25 ?"},
        // A kLoop whose cell was found 0 or folded to its end leaves it 0,
        // and its other cells as they were.
        KnowledgeCase{
            "TheCellALoopTestedIsZeroAfterIt",
            {{K::kLoop, {Set(1, 4)}, 2}, {K::kLast, {Add(2, 1), Add(1, 1), Add(0, 1)}}},
            "? 0 4 ?"},
        KnowledgeCase{"AFoldOfUnknownPassesLosesItsCells",
                      {{K::kLoop, {Set(1, 4), Set(2, 6)}, 0, &kCountDown},
                       {K::kLast, {Add(1, 1), Add(0, 1), Add(2, 1)}}},
                      "? ? ? 0 6"},
        KnowledgeCase{"AFoldOfKnownPassesMapsItsCells",
                      {{K::kLoop, {Set(0, 3), Set(1, 1)}, 0, &kCountDown},
                       {K::kLast, {Add(1, 1), Add(0, 1)}}},
                      "? ? 7 0"},
        KnowledgeCase{"AFoldOfKnownPassesDoublesItsCell",
                      {{K::kLoop, {Set(0, 3), Set(1, 1)}, 0, &kCountDownDoubling},
                       {K::kLast, {Add(1, 1)}}},
                      "? ? 15"},
        // A cell known 0 makes no pass: the map does not apply.
        KnowledgeCase{"AFoldThatFindsItsCellZero",
                      {{K::kLoop, {Set(0, 0), Set(1, 9)}, 0, &kCountDownDoubling},
                       {K::kLast, {Add(1, 1)}}},
                      "? ? 9"},
        // The run leaves the chain at a loop that never ends: nothing after
        // it is known from its passes.
        KnowledgeCase{"AFoldThatNeverEnds",
                      {{K::kLoop, {Set(0, 3)}, 0, &kNeverEnds}, {K::kLast, {Add(0, 1)}}},
                      "? 0"},
        KnowledgeCase{
            "ASpanAddsToTheKnownCellsInIt",
            {{K::kLast, {Set(1, 2), Set(5, 1), Span(0, 3, 5), Add(1, 0), Add(5, 1)}}},
            "? ? ? 7 1"},
        KnowledgeCase{
            "AWriteChangesNothing",
            {{K::kLast,
              {Set(0, 65), Repeat(0, 2), Write(0, CellOpKind::kWriteChar), Add(0, 1)}}},
            "? 65 65 65"},
        // Pops, jumps and an entered loop's test keep every value.
        KnowledgeCase{"ValuesGoOnAcrossLinks",
                      {{K::kJump, {Set(3, 1)}},
                       {K::kContinue, {Add(3, 1)}},
                       {K::kEnter, {Add(3, 1)}, 3},
                       {K::kPopEntry, {Add(3, 1)}},
                       {K::kLast, {Add(3, 1)}}},
                      "? 1 2 3 4"},
        // An if's two ways meet after its closing test: the values both
        // leave there, and its tested cell 0 on both.
        KnowledgeCase{"AnIfWhoseWaysAgree",
                      {{K::kIf, {Set(1, 7)}, 0, nullptr, 3},
                       {K::kPopEntry, {Set(1, 7)}},
                       {K::kLoop, {}, 0},
                       {K::kLast, {Add(1, 1), Add(0, 1)}}},
                      "? 7 7 0"},
        KnowledgeCase{"AnIfWhoseBodyChangesACell",
                      {{K::kIf, {Set(1, 7)}, 0, nullptr, 3},
                       {K::kPopEntry, {Add(1, 1)}},
                       {K::kLoop, {}, 0},
                       {K::kLast, {Add(1, 1), Add(0, 1)}}},
                      "? 7 ? 0"},
        // Inside the body the cells are as before the if.
        KnowledgeCase{"InsideAnIfsBody",
                      {{K::kIf, {Set(1, 7)}, 0, nullptr, 3},
                       {K::kPopEntry, {Add(1, 1), Add(0, 1)}},
                       {K::kLoop, {}, 0},
                       {K::kLast, {}}},
                      "? 7 ?"}),
    [](const testing::TestParamInfo<KnowledgeCase>& p) {
      return std::string(p.param.name);
    });

// The chain's operations as text: "+o:a" adds, "*o:m:a" changes,
// "w" writes of a cell, "'..'" byte strings, "|" between links, each
// link's kind where it is kPastLoop, with its known steps, or kEntered.
std::string Describe(const BlockChain& chain) {
  std::string text;
  for (const ChainLink& link : chain.links) {
    if (&link != &chain.links.front()) text += " |";
    for (uint32_t o = link.opsBegin; o < link.opsEnd; ++o) {
      const CellOp& op = chain.ops[o];
      const std::string at = std::to_string(op.offset);
      switch (op.kind) {
        case CellOpKind::kAdd:
          text += " +" + at + ":" + std::to_string(op.addend);
          break;
        case CellOpKind::kChange:
          text += " *" + at + ":" + std::to_string(op.multiplier) + ":" +
                  std::to_string(op.addend);
          break;
        case CellOpKind::kWriteBytes:
          text += " '" +
                  std::string(chain.bytes.begin() + op.offset,
                              chain.bytes.begin() + op.offset + op.units) +
                  "'";
          break;
        case CellOpKind::kWriteNumber:
        case CellOpKind::kWriteChar:
        case CellOpKind::kWriteRepeat:
        case CellOpKind::kAddSpan:
          text += " w" + at;
          break;
      }
    }
    if (link.kind == LinkKind::kPastLoop)
      text += " past " + std::to_string(link.knownSteps);
    if (link.kind == LinkKind::kEntered) text += " entered";
    if (!link.onlyAdds) text += " !adds";
  }
  return text;
}

struct RewriteCase {
  const char* name;
  std::vector<LinkSketch> links;
  const char* rewritten;
};

void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

class Rewrites : public testing::TestWithParam<RewriteCase> {};

TEST_P(Rewrites, UseWhatIsKnown) {
  BlockChain chain = Sketch(GetParam().links);
  UseKnownCells(chain);
  EXPECT_EQ(Describe(chain), GetParam().rewritten);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Rewrites,
    testing::Values(
        RewriteCase{"NothingKnownNothingChanged",
                    {{K::kLast, {Add(0, 1), Change(1, 3, 1), Write(1)}}},
                    " +0:1 *1:3:1 w1 !adds"},
        // A change of a known cell adds the difference; one of no
        // difference goes, and the link is adds only again.
        RewriteCase{
            "ChangesOfKnownCellsBecomeAdds",
            {{K::kLast, {Set(0, 5), Change(0, 3, 1), Change(0, 1, 0), Set(0, 16)}}},
            " *0:0:5 +0:11 !adds"},
        RewriteCase{"ChangesBecomeAddsInALaterLink",
                    {{K::kJump, {Set(0, 5)}}, {K::kLast, {Change(0, 3, 1), Set(0, 7)}}},
                    " *0:0:5 !adds | +0:2"},
        // Adds to a cell join across operations on other cells and byte
        // strings, which read none, and not across a write of the cell.
        RewriteCase{"AddsJoinAndComeToNothing",
                    {{K::kJump, {Set(0, 3)}},
                     {K::kLast, {Add(0, 5), Write(0), Add(0, 251), Write(0)}}},
                    " *0:0:3 !adds | '83' !adds"},
        RewriteCase{"AFoldsAddJoinsTheLinksAdd",
                    {{K::kLoop, {Set(0, 3), Add(1, 2)}, 0, &kCountDown}, {K::kLast, {}}},
                    " *0:0:3 +1:8 +0:253 past 12 !adds |"},
        RewriteCase{"AWriteKeepsAddsApart",
                    {{K::kLoop, {Set(0, 3), Add(1, 2), Write(1)}, 0, &kCountDown},
                     {K::kLast, {}}},
                    " *0:0:3 +1:2 w1 +0:253 +1:6 past 12 !adds |"},
        // Known writes of one link are one string, the cell changes between
        // them after it; an unknown write between them splits it; links
        // keep their own strings.
        RewriteCase{"KnownWritesBecomeOneString",
                    {{K::kLast,
                      {Set(0, 72), Write(0, CellOpKind::kWriteChar), Add(0, 33),
                       Add(1, 1), Write(0, CellOpKind::kWriteChar), Write(0)}}},
                    " *0:0:72 'Hi105' +0:33 +1:1 !adds"},
        RewriteCase{"AnUnknownWriteSplitsTheString",
                    {{K::kLast, {Set(0, 7), Write(0), Write(1), Write(0)}}},
                    " *0:0:7 '7' w1 '7' !adds"},
        RewriteCase{"EachLinkItsOwnString",
                    {{K::kJump, {Set(0, 7), Write(0)}}, {K::kLast, {Write(0)}}},
                    " *0:0:7 '7' !adds | '7' !adds"},
        RewriteCase{"ARepeatedWriteOfAKnownCell",
                    {{K::kLast, {Set(0, 66), Repeat(0, 3)}}},
                    " *0:0:66 'B66B66B66' !adds"},
        // A loop whose cell is known: no test; with passes, they run as
        // operations after the link's own, counted as its known steps.
        RewriteCase{"ALoopFoundZero",
                    {{K::kLoop, {Set(2, 0)}, 2}, {K::kLast, {Add(2, 1)}}},
                    " *2:0:0 past 0 !adds | +2:1"},
        RewriteCase{
            "AFoldOfKnownPasses",
            {{K::kLoop, {Set(0, 3), Set(1, 1)}, 0, &kCountDown}, {K::kLast, {Add(1, 1)}}},
            " *0:0:3 *1:0:1 +0:253 +1:6 past 12 !adds | +1:1"},
        // A cell of the fold not known before: its passes' map composed,
        // an add for a map that adds.
        RewriteCase{"AFoldOfKnownPassesOnUnknownCells",
                    {{K::kLoop, {Set(0, 3)}, 0, &kCountDown}, {K::kLast, {}}},
                    " *0:0:3 +0:253 +1:6 past 12 !adds |"},
        RewriteCase{"AFoldOfKnownPassesDoublingAnUnknownCell",
                    {{K::kLoop, {Set(0, 3)}, 0, &kCountDownDoubling}, {K::kLast, {}}},
                    " *0:0:3 +0:253 *1:8:7 past 12 !adds |"},
        // Not known, or never ending: the loop keeps its test.
        RewriteCase{"AFoldOfUnknownPasses",
                    {{K::kLoop, {Add(0, 3)}, 0, &kCountDown}, {K::kLast, {}}},
                    " +0:3 |"},
        RewriteCase{"AFoldThatNeverEnds",
                    {{K::kLoop, {Set(0, 3)}, 0, &kNeverEnds}, {K::kLast, {}}},
                    " *0:0:3 !adds |"},
        RewriteCase{"ALoopNotFoldedOnAKnownCellNotZero",
                    {{K::kLoop, {Set(0, 3)}, 0}, {K::kLast, {}}},
                    " *0:0:3 !adds |"},
        // A loop entered, or an if, on a cell known not 0: no test, and
        // an if's skip gone, so that its body's values go on unmerged.
        RewriteCase{"AnEnteredLoopOnACellKnownNotZero",
                    {{K::kEnter, {Set(0, 3)}, 0}, {K::kPopEntry, {Add(0, 255)}}, {K::kLast, {}}},
                    " *0:0:3 entered !adds | +0:255 |"},
        RewriteCase{"AnIfOnACellKnownNotZero",
                    {{K::kIf, {Set(1, 2)}, 1, nullptr, 3},
                     {K::kPopEntry, {Set(1, 0)}},
                     {K::kLoop, {}, 1},
                     {K::kLast, {Set(1, 5)}}},
                    " *1:0:2 entered !adds | +1:254 | past 0 | +1:5"},
        RewriteCase{"AnIfOnACellNotKnown",
                    {{K::kIf, {Add(1, 2)}, 1, nullptr, 3},
                     {K::kPopEntry, {Set(1, 0)}},
                     {K::kLoop, {}, 1},
                     {K::kLast, {Set(1, 5)}}},
                    " +1:2 | *1:0:0 !adds | past 0 | +1:5"}),
    [](const testing::TestParamInfo<RewriteCase>& p) {
      return std::string(p.param.name);
    });

// A chain that goes round: the rounds after the first know what a round
// leaves at its end, `stride` cells back; here the cell the loop of the
// first link counts down, set again before the test, one cell further on.
TEST(KnownCells, LaterRoundsStartFromWhatARoundLeaves) {
  BlockChain chain = Sketch({{K::kLoop, {Add(0, 255)}, 1, &kCountDown},
                             {K::kPopToTest, {Set(2, 3)}},
                             {K::kLoopBack, {}, 1}});
  chain.stride = 1;
  UseKnownCells(chain);
  EXPECT_EQ(Describe(chain), " +0:255 | *2:0:3 !adds |");
  const std::optional<BlockChain> rounds = LaterRounds(chain);
  ASSERT_TRUE(rounds);
  EXPECT_EQ(Describe(*rounds), " +0:255 +1:253 +2:6 past 12 | *2:0:3 !adds |");
}

// Nothing known at the end of a round, or no round: no later rounds' chain.
TEST(KnownCells, NoLaterRoundsWithNothingToCarry) {
  BlockChain unknown = Sketch({{K::kLoop, {Add(0, 255)}, 1, &kCountDown},
                               {K::kPopToTest, {Add(2, 3)}},
                               {K::kLoopBack, {}, 1}});
  unknown.stride = 1;
  UseKnownCells(unknown);
  EXPECT_FALSE(LaterRounds(unknown));
  BlockChain once =
      Sketch({{K::kLoop, {Add(0, 255)}, 1, &kCountDown}, {K::kLast, {Set(2, 3)}}});
  UseKnownCells(once);
  EXPECT_FALSE(LaterRounds(once));
}

// The planner's chains come rewritten: the run below plans chains at a
// block's first run, and the loop body's chain knows the cleared cells, the
// count of the loop after them and the bytes written.
TEST(KnownCells, ThePlannersChainsUseThem) {
  std::string digits;
  std::vector<AsmDiagnostic> errors;
  ASSERT_TRUE(
      Assemble("+3 while - > while - end > while - end < +6 while - > +11 < end"
               " > : +1 : . < < end halt",
               AsmOptions{}, &digits, &errors));
  const ProgramCode program = ProgramFromDigits(digits);
  MachineState m = FreshMachine();
  TestConsole t("");
  EngineCache cache;
  cache.chainAfterRuns = 1;
  ASSERT_TRUE(RunFast(m, program, t.console, RunLimits{100000, {}}, &cache).halted);
  EXPECT_EQ(TestOutput(t), "BC67BC67BC67");
  bool pastLoop = false;
  bool byteString = false;
  for (const BlockChain& chain : cache.decoded->chains) {
    const std::string text = Describe(chain);
    pastLoop = pastLoop || text.find(" +2:66 past ") != std::string::npos;
    byteString = byteString || text.find(" 'BC67' ") != std::string::npos;
  }
  EXPECT_TRUE(pastLoop);
  EXPECT_TRUE(byteString);
}

// A loop that writes, so that no fold takes it, whose count is known where
// the chain reaches it: the chain goes round its body as often, each pass's
// write a byte string, and past it once its cell is 0.
TEST(KnownCells, ThePlannersChainsUnrollAShortLoopOfKnownCount) {
  std::string digits;
  std::vector<AsmDiagnostic> errors;
  ASSERT_TRUE(Assemble("+3 while - > while - end +4 while . - end < end halt",
                       AsmOptions{}, &digits, &errors));
  const ProgramCode program = ProgramFromDigits(digits);
  MachineState m = FreshMachine();
  TestConsole t("");
  EngineCache cache;
  cache.chainAfterRuns = 1;
  ASSERT_TRUE(RunFast(m, program, t.console, RunLimits{100000, {}}, &cache).halted);
  EXPECT_EQ(TestOutput(t), "432143214321");
  bool unrolled = false;
  for (const BlockChain& chain : cache.decoded->chains) {
    const std::string text = Describe(chain);
    size_t at = 0;
    for (const char* piece : {"'4'", "'3'", "'2'", "'1'", " past 0"}) {
      at = at == std::string::npos ? at : text.find(piece, at);
    }
    unrolled = unrolled || at != std::string::npos;
  }
  EXPECT_TRUE(unrolled);
}

// The chains the planner makes from a run that plans them at a block's
// first run, as text.
std::vector<std::string> PlannedChains(const char* source, const char* output) {
  std::string digits;
  std::vector<AsmDiagnostic> errors;
  EXPECT_TRUE(Assemble(source, AsmOptions{}, &digits, &errors));
  const ProgramCode program = ProgramFromDigits(digits);
  MachineState m = FreshMachine();
  TestConsole t("");
  EngineCache cache;
  cache.chainAfterRuns = 1;
  EXPECT_TRUE(RunFast(m, program, t.console, RunLimits{100000, {}}, &cache).halted);
  EXPECT_EQ(TestOutput(t), output);
  std::vector<std::string> chains;
  for (const BlockChain& chain : cache.decoded->chains) chains.push_back(Describe(chain));
  return chains;
}

bool AnyHas(const std::vector<std::string>& chains, const char* piece) {
  return std::any_of(chains.begin(), chains.end(), [piece](const std::string& text) {
    return text.find(piece) != std::string::npos;
  });
}

// An if whose cell the chain sets not 0 is entered with no test; one whose
// cell it clears is gone past, its body never planned.
TEST(KnownCells, ThePlannersChainsResolveIfsOfKnownCells) {
  const std::vector<std::string> notZero =
      PlannedChains("+3 while - > while - end +2 if > set 65 : < end < end halt", "AAA");
  EXPECT_TRUE(AnyHas(notZero, " entered"));
  const std::vector<std::string> zero =
      PlannedChains("+3 while - > clear if > +65 : < end +66 : < end halt", "BBB");
  EXPECT_TRUE(AnyHas(zero, " past 0"));
  EXPECT_FALSE(AnyHas(zero, " entered"));
}

// A loop that holds a loop, all of whose cells the chain knows: worked out
// whole as the chain is planned, its steps known and its cells added to,
// and the number written after it a byte string.
TEST(KnownCells, ThePlannersChainsWorkOutANestedLoopOfKnownCells) {
  const std::vector<std::string> chains = PlannedChains(
      "+3 while - > while - end > while - end > while - end > while - end < < +2"
      " while - > while - > + < end +2 < end > > . < < < < end halt",
      "222");
  EXPECT_TRUE(AnyHas(chains, " +4:2 past "));
  EXPECT_TRUE(AnyHas(chains, "'2'"));
}

// A loop body going round into a cell not held yet every round: its chain
// fails the test before it each time, and the block soon stops planning
// it again (up to the last plan it would otherwise make).
TEST(KnownCells, AChainThatNeverPassesItsTestIsNotPlannedAgainAndAgain) {
  std::string digits;
  std::vector<AsmDiagnostic> errors;
  ASSERT_TRUE(Assemble("+ while > + > + < end halt", AsmOptions{}, &digits, &errors));
  const ProgramCode program = ProgramFromDigits(digits);
  MachineState m = FreshMachine();
  TestConsole t("");
  EngineCache cache;
  cache.chainAfterRuns = 64;
  const RunResult result = RunFast(m, program, t.console, RunLimits{100000, {}}, &cache);
  EXPECT_FALSE(result.halted);
  EXPECT_EQ(result.steps, 100000U);
  EXPECT_FALSE(cache.decoded->chains.empty());
  EXPECT_LT(cache.decoded->chains.size(), size_t{kMaxChainPlans});
}

}  // namespace
}  // namespace hexdelta
