// Blocks as the fast engine decodes them, worked out by hand from the rule
// that an opcode is the difference of a digit and the one executed before.
#include "core/decoded_program.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/cell_text.h"
#include "machine_test_util.h"

namespace hexdelta {
namespace {

struct BlockCase {
  const char* name;
  const char* digits;
  int64_t entry;
  int32_t direction;
  int32_t previous;
  // What the block must be.
  uint32_t steps;
  BlockEnd end;
  int64_t endPosition;
  int32_t endPrevious;
  int32_t endOffset;
  int32_t endDirection;
  int64_t nextPosition;  // for ends that go straight on
  std::vector<CellOpKind> ops;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class Blocks : public testing::TestWithParam<BlockCase> {};

TEST_P(Blocks, AreDecodedAsWorkedOut) {
  const BlockCase& c = GetParam();
  const ProgramCode program = ProgramFromDigits(c.digits);
  DecodedProgram decoded;
  decoded.program = &program;
  const Block* b = FindBlock(decoded, c.entry, c.direction, c.previous);
  EXPECT_EQ(b->steps, c.steps);
  EXPECT_EQ(b->end, c.end);
  EXPECT_EQ(b->endPosition, c.endPosition);
  EXPECT_EQ(b->endPrevious, c.endPrevious);
  EXPECT_EQ(b->endNibble, program.code[static_cast<size_t>(c.endPosition)]);
  EXPECT_EQ(b->endOffset, c.endOffset);
  EXPECT_EQ(b->endDirection, c.endDirection);
  if (c.end != BlockEnd::kClose) {
    EXPECT_EQ(b->nextPosition, c.nextPosition);
  }
  std::vector<CellOpKind> kinds;
  for (uint32_t i = 0; i < b->opsCount; ++i)
    kinds.push_back(decoded.ops[b->opsBegin + i].kind);
  EXPECT_EQ(kinds, c.ops);
  // The same key finds the same block.
  EXPECT_EQ(FindBlock(decoded, c.entry, c.direction, c.previous), b);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Blocks,
    testing::Values(
        // "+" "+" "." "." then "_" followed by another "_": the block ends at
        // the first; the two writes of one cell are one repeat.
        BlockCase{"AddsWritesThenHaltMark",
                  "2050f0",
                  0,
                  1,
                  0,
                  5,
                  BlockEnd::kHaltMark,
                  4,
                  0,
                  0,
                  1,
                  5,
                  {CellOpKind::kAdd, CellOpKind::kWriteRepeat}},
        // The second "_" starts its own block of one step.
        BlockCase{"SecondHaltMark",
                  "2050f0",
                  5,
                  1,
                  15,
                  1,
                  BlockEnd::kHaltMark,
                  5,
                  15,
                  0,
                  1,
                  6,
                  {}},
        // "+" "." then "[" (14 after 7).
        BlockCase{"OpeningBracket",
                  "27e0f0",
                  0,
                  1,
                  0,
                  3,
                  BlockEnd::kOpen,
                  2,
                  7,
                  0,
                  1,
                  3,
                  {CellOpKind::kAdd, CellOpKind::kWriteNumber}},
        // "}" lands on a 0 whose difference from 0 is no halt mark: the run
        // goes on in the block from position 9, where 2 after 10 is "]".
        BlockCase{"JumpTakenIntoTheBlock",
                  "a000000002",
                  0,
                  1,
                  0,
                  2,
                  BlockEnd::kClose,
                  9,
                  10,
                  0,
                  1,
                  0,
                  {}},
        // The same jump onto an f keeps a halt count carried in: it ends the
        // block on its own.
        BlockCase{"JumpThatKeepsTheCount",
                  "a0000000f2",
                  0,
                  1,
                  0,
                  1,
                  BlockEnd::kJump,
                  0,
                  0,
                  0,
                  1,
                  9,
                  {}},
        // "@" turns back: from position 2, "." (7 after 12), "+" (5 after 7),
        // and at position 0 the 12 after 5 is 7, a closing bracket backwards.
        BlockCase{"ReverseInsideTheBlock",
                  "c57",
                  0,
                  1,
                  0,
                  4,
                  BlockEnd::kClose,
                  0,
                  5,
                  0,
                  0,
                  0,
                  {CellOpKind::kWriteNumber, CellOpKind::kAdd}},
        // "<", "_", ">" (14 after 15) clears the count, so the "_" is taken
        // in; then "]" (14 after 0).
        BlockCase{"HaltMarkClearedByTheNext",
                  "0fe0",
                  0,
                  1,
                  0,
                  4,
                  BlockEnd::kClose,
                  3,
                  14,
                  0,
                  1,
                  0,
                  {}},
        // "@" then "}" for ever: the block stops at its length limit.
        BlockCase{"LengthLimit",
                  "c2",
                  0,
                  1,
                  0,
                  kMaxBlockSteps,
                  BlockEnd::kContinue,
                  1,
                  12,
                  0,
                  0,
                  0,
                  {}}),
    [](const testing::TestParamInfo<BlockCase>& p) { return std::string(p.param.name); });

TEST(SkipEnd, EndsAtTheClosingBracketThatBalances) {
  // "[" at 0 on a zero cell: "." (5 after 7) is skipped, "]" (8 after 2)
  // ends the skip after two instructions.
  const ProgramCode program = ProgramFromDigits("72af0f");
  DecodedProgram decoded;
  decoded.program = &program;
  Block* b = FindBlock(decoded, 0, 1, 0);
  ASSERT_EQ(b->end, BlockEnd::kOpen);
  FindSkipEnd(decoded, *b);
  EXPECT_EQ(b->skip, SkipEnd::kFound);
  EXPECT_EQ(b->skipSteps, 2U);
  EXPECT_EQ(b->afterSkipPosition, 3);
  EXPECT_EQ(b->afterSkip, FindBlock(decoded, 3, 1, 10));
}

TEST(SkipEnd, NoneWhenAPassHasNoClosingBracket) {
  const ProgramCode program = ProgramFromDigits("77");
  DecodedProgram decoded;
  decoded.program = &program;
  Block* b = FindBlock(decoded, 0, 1, 0);
  ASSERT_EQ(b->end, BlockEnd::kOpen);
  FindSkipEnd(decoded, *b);
  EXPECT_EQ(b->skip, SkipEnd::kNone);
}

// The bytes "." and ":" copy are those the console writes for FormatInt and
// CharFromCode of the value.
TEST(CellTexts, MatchTheConsoleEncoding) {
  for (int v = 0; v < 256; ++v) {
    std::string number, character;
    EncodeText(FormatInt(v), &number);
    EncodeText(CharFromCode(v), &character);
    const CellText& n = kNumberTexts[static_cast<size_t>(v)];
    const CellText& c = kCharTexts[static_cast<size_t>(v)];
    EXPECT_EQ(std::string(n.bytes.begin(), n.bytes.begin() + n.size), number) << v;
    EXPECT_EQ(std::string(c.bytes.begin(), c.bytes.begin() + c.size), character) << v;
  }
}

}  // namespace
}  // namespace hexdelta
