/*
 * Calls Step directly, one instruction at a time, and checks the position it returns and the
 * machine it leaves behind. An instruction is the absolute difference between the digit at the
 * position and previousNibble, so a test either runs digits in order or calls Prepare to force the
 * opcode it wants. Step returns the position the run goes on from, which is its own position, a
 * jump target, or -1 at the end; moving one place on is left to the caller. Each test starts from
 * a fresh machine and a console of its own, and what happens in one call carries over to the next
 * only through these two.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "machine_test_util.h"
#include "test_console.h"

namespace hexdelta {
namespace {

// One call of Step and the state it must leave.
struct Call {
  // What Step is called with; the members after it are what must hold afterwards. The tables fill
  // them in this order without names, so a change of order here changes the meaning of every row.
  int64_t position;
  int64_t result;
  int32_t previousNibble;
  int32_t haltCount;
  int32_t skipDepth;
  size_t stackDepth;
  int64_t dataPointer;
  Cell cell;           // at the data pointer
  std::string output;  // everything written so far
};

struct WorkedExample {
  const char* digits;
  std::vector<Call> calls;
};

// GoogleTest finds PrintTo by argument type and uses it to show the parameter when a test fails,
// where it would otherwise print raw bytes.
void PrintTo(const WorkedExample& c, std::ostream* os) { *os << c.digits; }

class WorkedExamples : public testing::TestWithParam<WorkedExample> {};

TEST_P(WorkedExamples, EachCallLeavesTheTabledState) {
  const WorkedExample& example = GetParam();
  const ProgramCode program = ProgramFromDigits(example.digits);
  MachineState m = FreshMachine();
  TestConsole t;
  for (size_t i = 0; i < example.calls.size(); ++i) {
    const Call& c = example.calls[i];
    SCOPED_TRACE("call " + std::to_string(i + 1));
    // The position comes from the table and not from the last result, because Step does not make
    // the move between instructions.
    EXPECT_EQ(Step(m, program, c.position, t.console), c.result);
    EXPECT_EQ(m.previousNibble, c.previousNibble);
    EXPECT_EQ(m.haltCount, c.haltCount);
    EXPECT_EQ(m.skipDepth, c.skipDepth);
    EXPECT_EQ(m.loopStack.size(), c.stackDepth);
    EXPECT_EQ(m.dataPointer, c.dataPointer);
    EXPECT_EQ(ReadCell(m, m.dataPointer), c.cell);
    EXPECT_EQ(TestOutput(t), c.output);
  }
}

// In "27e0f0" the digits differ by 2, 5, 7 and 14. The bracket at 2 pushes its position, and the
// one at 3 pops it and returns 2. The run moves on to 3 again, but previousNibble is now 0, so the
// same digit decodes as 0, "<", and the pointer goes to 35. In "72af0f" the 7 meets a zero cell
// and starts a skip, the difference 5 is passed over, and the 8 closes the skip, so only the next
// "." writes.
INSTANTIATE_TEST_SUITE_P(
    Tables, WorkedExamples,
    testing::Values(
        // Writes 22 and ends.
        WorkedExample{"2050f0",
                      {{0, 0, 2, 0, 0, 0, 36, 1, ""},
                       {1, 1, 0, 0, 0, 0, 36, 2, ""},
                       {2, 2, 5, 0, 0, 0, 36, 2, "2"},
                       {3, 3, 0, 0, 0, 0, 36, 2, "22"},
                       {4, 4, 15, 1, 0, 0, 36, 2, "22"},
                       {5, -1, 15, 2, 0, 0, 36, 2, "22"}}},
        // A jump back: position 3 runs as "]" and then, after the jump, as "<".
        WorkedExample{"27e0f0",
                      {{0, 0, 2, 0, 0, 0, 36, 1, ""},
                       {1, 1, 7, 0, 0, 0, 36, 1, "1"},
                       {2, 2, 14, 0, 0, 1, 36, 1, "1"},
                       {3, 2, 0, 0, 0, 0, 36, 1, "1"},
                       {3, 3, 0, 0, 0, 0, 35, 0, "1"},
                       {4, 4, 15, 1, 0, 0, 35, 0, "1"},
                       {5, -1, 15, 2, 0, 0, 35, 0, "1"}}},
        // A skipped body: the "." inside writes nothing.
        WorkedExample{"72af0f",
                      {{0, 0, 7, 0, 1, 0, 36, 0, ""},
                       {1, 1, 2, 0, 1, 0, 36, 0, ""},
                       {2, 2, 10, 0, 0, 0, 36, 0, ""},
                       {3, 3, 15, 0, 0, 0, 36, 0, "0"},
                       {4, 4, 0, 1, 0, 0, 36, 0, "0"},
                       {5, -1, 0, 2, 0, 0, 36, 0, "0"}}}));

// Sets up a machine so that the next Step at `position` executes `opcode`.
void Prepare(MachineState& m, const ProgramCode& program, int64_t position, int opcode) {
  // Picks the previousNibble whose distance from the digit is the opcode: 15 - 9 = 6 for a digit
  // 15, 0 + 11 = 11 for a digit 0. The tests use only these two digits, for which the result stays
  // within 0 to 15; a digit such as 7 with opcode 9 would give 16. Call it right before Step,
  // which overwrites previousNibble.
  const int32_t n = program.code[static_cast<size_t>(position)];
  m.previousNibble = n >= opcode ? n - opcode : n + opcode;
}

struct CellCase {
  int opcode;
  Cell before;
  Cell after;
};

void PrintTo(const CellCase& c, std::ostream* os) {
  *os << "opcode " << c.opcode << " on " << int{c.before};
}

class CellOperations : public testing::TestWithParam<CellCase> {};

TEST_P(CellOperations, ChangeTheCellModulo256) {
  const CellCase c = GetParam();
  const ProgramCode program = ProgramFromDigits("00000000f");  // nibble 15 at 8
  MachineState m = FreshMachine();
  WriteCell(m, m.dataPointer, c.before);
  Prepare(m, program, 8, c.opcode);
  TestConsole t;
  // An instruction that does not jump returns the position it was called with.
  EXPECT_EQ(Step(m, program, 8, t.console), 8);
  EXPECT_EQ(ReadCell(m, m.dataPointer), c.after);
  EXPECT_EQ(TestOutput(t), "");
}

// Opcode 2 adds one, 3 takes one away and 9 doubles. 128 doubled is 256, which leaves 0, and 255
// doubled is 510, which leaves 254.
INSTANTIATE_TEST_SUITE_P(Table, CellOperations,
                         testing::Values(CellCase{2, 255, 0}, CellCase{2, 7, 8},
                                         CellCase{3, 0, 255}, CellCase{3, 7, 6},
                                         CellCase{9, 128, 0}, CellCase{9, 255, 254},
                                         CellCase{9, 1, 2}, CellCase{9, 65, 130}));

struct OutputCase {
  int opcode;
  Cell cell;
  // A std::string and not a C string, because one case expects a single zero byte.
  std::string bytes;
};

void PrintTo(const OutputCase& c, std::ostream* os) {
  *os << "opcode " << c.opcode << " on " << int{c.cell};
}

class OutputOperations : public testing::TestWithParam<OutputCase> {};

TEST_P(OutputOperations, WriteTheCell) {
  const OutputCase c = GetParam();
  const ProgramCode program = ProgramFromDigits("0000000f");
  MachineState m = FreshMachine();
  WriteCell(m, m.dataPointer, c.cell);
  Prepare(m, program, 7, c.opcode);
  TestConsole t;
  Step(m, program, 7, t.console);
  EXPECT_EQ(TestOutput(t), c.bytes);
}

// Opcode 6 writes the cell as a character in UTF-8, so codes from 128 up take two bytes: 233 is
// binary 11101001, split into 11 and 101001, which gives c3 and a9. Opcode 5 writes decimal
// digits.
INSTANTIATE_TEST_SUITE_P(Table, OutputOperations,
                         testing::Values(OutputCase{6, 65, "A"},
                                         OutputCase{6, 0, std::string(1, '\0')},
                                         OutputCase{6, 233, "\xc3\xa9"},
                                         OutputCase{6, 128, "\xc2\x80"},
                                         OutputCase{5, 0, "0"}, OutputCase{5, 2, "2"},
                                         OutputCase{5, 255, "255"}));

TEST(Step, ReadFlushesEarlierOutputAndConsumesTheWholeLine) {
  // ".", ",", ",": writes 2, reads "12abc" whole, then reads 7.
  const ProgramCode program = ProgramFromDigits("515");
  MachineState m = FreshMachine();
  WriteCell(m, m.dataPointer, 2);
  TestConsole t("12abc\n7\n");
  Step(m, program, 0, t.console);
  EXPECT_EQ(ReadWholeFd(t.console.outputFd), "") << "\".\" must not flush";
  Step(m, program, 1, t.console);
  EXPECT_EQ(ReadWholeFd(t.console.outputFd), "2") << "\",\" flushes before it reads";
  // The number ends before "abc", but the rest of the line is used up too; otherwise the next read
  // would not find the 7.
  EXPECT_EQ(ReadCell(m, m.dataPointer), 12);
  Step(m, program, 2, t.console);
  EXPECT_EQ(ReadCell(m, m.dataPointer), 7);
}

// Bracket roles by direction: with the cell non-zero and 5 on the stack, an
// opening bracket pushes its position and a closing one jumps to 5.
struct BracketCase {
  int32_t direction;
  int opcode;
  bool opens;
};

void PrintTo(const BracketCase& c, std::ostream* os) {
  *os << "direction " << c.direction << " opcode " << c.opcode;
}

class BracketRoles : public testing::TestWithParam<BracketCase> {};

TEST_P(BracketRoles, FollowTheDirection) {
  const BracketCase c = GetParam();
  const ProgramCode program = ProgramFromDigits("0000000000f00000");
  MachineState m = FreshMachine();
  m.direction = c.direction;
  // The cell must not be zero, or an opening bracket would start a skip instead of pushing.
  WriteCell(m, m.dataPointer, 1);
  // Gives a closing bracket somewhere to jump to. An opening bracket has to leave this entry in
  // place below its own.
  PushPosition(m, 5);
  Prepare(m, program, 10, c.opcode);
  TestConsole t;
  const int64_t result = Step(m, program, 10, t.console);
  if (c.opens) {
    EXPECT_EQ(result, 10);
    ASSERT_EQ(m.loopStack.size(), 2U);
    EXPECT_EQ(m.loopStack.back(), 10);
  } else {
    EXPECT_EQ(result, 5);
    EXPECT_TRUE(m.loopStack.empty());
  }
  // This is the digit of the bracket itself, even after a jump, so the instruction after a jump is
  // decoded against the bracket and not against the jump target.
  EXPECT_EQ(m.previousNibble, 15);
}

// Opcodes 7 and 13 open and 8 and 14 close when the direction is 1; with direction 0 the roles are
// swapped.
INSTANTIATE_TEST_SUITE_P(
    Table, BracketRoles,
    testing::Values(BracketCase{1, 7, true}, BracketCase{1, 13, true},
                    BracketCase{1, 8, false}, BracketCase{1, 14, false},
                    BracketCase{0, 7, false}, BracketCase{0, 13, false},
                    BracketCase{0, 8, true}, BracketCase{0, 14, true}));

// A fresh machine has a zero cell and a previousNibble of 0, so the digit 7 is opcode 7, an
// opening bracket. With nothing pushed, the matching close must end the skip without a jump.
TEST(Step, OpeningBracketOnZeroStartsASkipWithoutPushing) {
  const ProgramCode program = ProgramFromDigits("7");
  MachineState m = FreshMachine();
  TestConsole t;
  EXPECT_EQ(Step(m, program, 0, t.console), 0);
  EXPECT_EQ(m.skipDepth, 1);
  EXPECT_TRUE(m.loopStack.empty());
}

// While skipping, brackets count depth by direction and nothing else acts.
struct SkipCase {
  int32_t direction;
  int opcode;
  int32_t depthAfter;  // from 2
};

void PrintTo(const SkipCase& c, std::ostream* os) {
  *os << "direction " << c.direction << " opcode " << c.opcode;
}

class Skipping : public testing::TestWithParam<SkipCase> {};

TEST_P(Skipping, OnlyBracketsActAndOnlyOnTheDepth) {
  const SkipCase c = GetParam();
  const ProgramCode program = ProgramFromDigits("0000000000f00000");
  MachineState m = FreshMachine();
  m.direction = c.direction;
  // Starting from 2, a closing bracket leaves 1, so the machine is still skipping after the call
  // whichever way the depth moves.
  m.skipDepth = 2;
  // One halt mark is already counted, so all three outcomes can be told apart: counting the mark
  // would give 2, keeping the count 1 and clearing it 0.
  m.haltCount = 1;
  WriteCell(m, m.dataPointer, 9);
  Prepare(m, program, 10, c.opcode);
  TestConsole t;  // a read would end the process
  EXPECT_EQ(Step(m, program, 10, t.console), 10);
  EXPECT_EQ(m.skipDepth, c.depthAfter);
  EXPECT_EQ(m.direction, c.direction);
  EXPECT_EQ(m.dataPointer, kInitialDataPointer);
  EXPECT_EQ(ReadCell(m, m.dataPointer), 9);
  EXPECT_TRUE(m.loopStack.empty());
  EXPECT_EQ(TestOutput(t), "");
  EXPECT_EQ(m.haltCount, c.opcode == 15 ? 1 : 0) << "a skipped \"_\" counts nothing";
}

// With direction 1 all sixteen opcodes are tried; with direction 0 only the four brackets, whose
// roles swap.
INSTANTIATE_TEST_SUITE_P(
    Table, Skipping,
    testing::Values(SkipCase{1, 7, 3}, SkipCase{1, 13, 3}, SkipCase{1, 8, 1},
                    SkipCase{1, 14, 1}, SkipCase{0, 7, 1}, SkipCase{0, 13, 1},
                    SkipCase{0, 8, 3}, SkipCase{0, 14, 3}, SkipCase{1, 0, 2},
                    SkipCase{1, 1, 2}, SkipCase{1, 2, 2}, SkipCase{1, 3, 2},
                    SkipCase{1, 4, 2}, SkipCase{1, 5, 2}, SkipCase{1, 6, 2},
                    SkipCase{1, 9, 2}, SkipCase{1, 10, 2}, SkipCase{1, 11, 2},
                    SkipCase{1, 12, 2}, SkipCase{1, 15, 2}));

// Starting from a previousNibble of 0, all four digits differ by 15 and are halt marks. Outside a
// skip the second one would return -1.
TEST(Step, TwoHaltMarksWhileSkippingDoNotEndTheRun) {
  const ProgramCode program = ProgramFromDigits("f0f0");
  MachineState m = FreshMachine();
  m.skipDepth = 1;
  TestConsole t;
  for (int64_t p = 0; p < 4; ++p) EXPECT_EQ(Step(m, program, p, t.console), p);
  EXPECT_EQ(m.haltCount, 0);
}

struct JumpCase {
  const char* digits;
  int64_t position;
  int opcode;
  int64_t result;
};

void PrintTo(const JumpCase& c, std::ostream* os) {
  *os << c.digits << " at " << c.position;
}

class Jumps : public testing::TestWithParam<JumpCase> {};

// The result is already inside the program. As after other instructions, the caller still moves
// one place on from it.
TEST_P(Jumps, ReturnTheWrappedTarget) {
  const JumpCase c = GetParam();
  const ProgramCode program = ProgramFromDigits(c.digits);
  MachineState m = FreshMachine();
  Prepare(m, program, c.position, c.opcode);
  TestConsole t;
  EXPECT_EQ(Step(m, program, c.position, t.console), c.result);
}

// Opcode 10 goes 8 forward and 11 goes 8 back, wrapped to the program's length. 3 - 8 is -5, which
// becomes 15 of 20, and 9 + 8 is 17, which becomes 7 of 10. In a program of three digits one wrap
// is not enough: 1 + 8 = 9 becomes 0, and 1 - 8 = -7 becomes 2.
INSTANTIATE_TEST_SUITE_P(Table, Jumps,
                         testing::Values(JumpCase{"00000000000000000000", 10, 11, 2},
                                         JumpCase{"00000000000000000000", 3, 11, 15},
                                         JumpCase{"0000000000", 9, 10, 7},
                                         JumpCase{"00000000000000000000", 4, 10, 12},
                                         JumpCase{"000", 1, 10, 0},
                                         JumpCase{"000", 1, 11, 2}));

TEST(Step, HaltTestAfterForwardJumpReadsTheSpareZero) {
  // "}" at the last position lands on a spare cell; 0 after 15 is a halt
  // difference, so the count survives the jump.
  const ProgramCode program = ProgramFromDigits("0000000005");
  MachineState m = FreshMachine();
  m.previousNibble = 15;  // |5 - 15| = 10: "}"
  m.haltCount = 1;
  TestConsole t;
  // The jump goes to 9 + 8 = 17, which wraps to 7 in a program of ten digits. The count stays at 1
  // and does not rise, because the jump itself is no halt mark.
  EXPECT_EQ(Step(m, program, 9, t.console), 7);
  EXPECT_EQ(m.haltCount, 1);
}

TEST(Step, HaltTestBeforeTheFirstNibbleClearsTheCount) {
  const ProgramCode program = ProgramFromDigits("00040000000000000000");
  MachineState m = FreshMachine();
  m.previousNibble = 15;  // |4 - 15| = 11: "{" at position 3
  m.haltCount = 1;
  TestConsole t;
  // The target 3 - 8 = -5 wraps to 15, where the digit is 0. Compared with the 15 in
  // previousNibble, that digit would have kept the count, so the cleared count shows that the
  // wrapped digit is not the one tested.
  EXPECT_EQ(Step(m, program, 3, t.console), 15);
  EXPECT_EQ(m.haltCount, 0);
}

// The run loop moves one place without wrapping, so Step has to accept both the length of the
// program and -1. The digits left in previousNibble, 1 and 3, confirm which end was read.
TEST(Step, PositionsOneOutsideWrap) {
  const ProgramCode program = ProgramFromDigits("123");
  MachineState m = FreshMachine();
  TestConsole t;
  EXPECT_EQ(Step(m, program, 3, t.console), 0);
  EXPECT_EQ(m.previousNibble, 1);
  EXPECT_EQ(Step(m, program, -1, t.console), 2);
  EXPECT_EQ(m.previousNibble, 3);
}

// The first call compares 1 with the initial 0 and moves right to 37. After that the digit meets
// itself, a difference of 0, and each of the five calls, wrapped from position 1 to 0, moves left,
// down to 32.
TEST(Step, SingleNibbleDecodesAgainstItself) {
  const ProgramCode program = ProgramFromDigits("1");
  MachineState m = FreshMachine();
  TestConsole t;
  Step(m, program, 0, t.console);  // ">"
  EXPECT_EQ(m.dataPointer, 37);
  for (int i = 0; i < 5; ++i) Step(m, program, 1, t.console);  // "<" each time
  EXPECT_EQ(m.dataPointer, 32);
}

TEST(Step, ReverseFlipsDirection) {
  const ProgramCode program = ProgramFromDigits("c");
  MachineState m = FreshMachine();
  TestConsole t;
  Step(m, program, 0, t.console);
  EXPECT_EQ(m.direction, 0);
  // After the first call previousNibble is 12, which would turn the same digit into "<". Setting
  // it to 0 makes it the reversing opcode 12 again.
  m.previousNibble = 0;
  Step(m, program, 0, t.console);
  EXPECT_EQ(m.direction, 1);
}

}  // namespace
}  // namespace hexdelta
