#include <gtest/gtest.h>

#include <ostream>

#include "machine_test_util.h"
#include "test_console.h"

namespace hexdelta {
namespace {

struct HaltCase {
  const char* digits;
  bool halts;
  uint64_t steps;  // when it halts
};

void PrintTo(const HaltCase& c, std::ostream* os) { *os << c.digits; }

class Halting : public testing::TestWithParam<HaltCase> {};

TEST_P(Halting, EndsExactlyAtTheSecondHaltMarkInARow) {
  const HaltCase c = GetParam();
  const ProgramCode program = ProgramFromDigits(c.digits);
  MachineState m = FreshMachine();
  TestConsole t;
  OpenTestConsole(t, "");
  const RunResult r = RunPlain(m, program, t.console, 10000);
  EXPECT_EQ(r.halted, c.halts);
  if (c.halts) {
    EXPECT_EQ(r.steps, c.steps);
    EXPECT_EQ(m.position, -1);
  }
  EXPECT_EQ(TestOutput(t), "");
  CloseTestConsole(t);
}

INSTANTIATE_TEST_SUITE_P(Table, Halting,
                         testing::Values(HaltCase{"f0", true, 2}, HaltCase{"0f", true, 3},
                                         HaltCase{"ff0", true, 4},
                                         HaltCase{"f", false, 0}));

TEST(Run, EmptyProgramReturnsAtOnce) {
  const ProgramCode program = ProgramFromDigits("");
  MachineState m = FreshMachine();
  TestConsole t;
  OpenTestConsole(t, "");
  hexdelta::Run(m, program, t.console);
  EXPECT_EQ(m.position, 0);
  CloseTestConsole(t);
}

// A closing bracket on an empty stack jumps to 0; the run then moves one
// place on in the current direction.
TEST(Run, PopOnEmptyStackGoesToZeroThenMoves) {
  // Forward: "+" then "]" (|10-2| = 8) at position 1.
  const ProgramCode forward = ProgramFromDigits("2a0000");
  MachineState m = FreshMachine();
  TestConsole t;
  OpenTestConsole(t, "");
  RunPlain(m, forward, t.console, 2);
  EXPECT_EQ(m.position, 1);
  // Backward: direction 0 makes opcode 7 a closing bracket.
  const ProgramCode backward = ProgramFromDigits("000707");
  MachineState b = FreshMachine();
  b.direction = 0;
  b.position = 3;
  RunPlain(b, backward, t.console, 1);
  EXPECT_EQ(b.position, -1);  // the next step wraps it to codeLength - 1
  RunPlain(b, backward, t.console, 1);
  EXPECT_EQ(b.position, 4);
  CloseTestConsole(t);
}

TEST(Run, MovesOnePlaceAndWrapsBothWays) {
  const ProgramCode program = ProgramFromDigits("0000");
  MachineState m = FreshMachine();
  TestConsole t;
  OpenTestConsole(t, "");
  m.position = 3;
  RunPlain(m, program, t.console, 1);
  EXPECT_EQ(m.position, 4) << "the run loop itself does not wrap";
  RunPlain(m, program, t.console, 1);
  EXPECT_EQ(m.position, 1);
  m.direction = 0;
  m.position = 0;
  RunPlain(m, program, t.console, 1);
  EXPECT_EQ(m.position, -1);
  CloseTestConsole(t);
}

}  // namespace
}  // namespace hexdelta
