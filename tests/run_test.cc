#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "machine_test_util.h"
#include "native/engines.h"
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
  const RunResult r = RunPlain(m, program, t.console, 10000);
  EXPECT_EQ(r.halted, c.halts);
  if (c.halts) {
    EXPECT_EQ(r.steps, c.steps);
    EXPECT_EQ(m.position, -1);
  }
  EXPECT_EQ(TestOutput(t), "");
}

INSTANTIATE_TEST_SUITE_P(Table, Halting,
                         testing::Values(HaltCase{"f0", true, 2}, HaltCase{"0f", true, 3},
                                         HaltCase{"ff0", true, 4},
                                         HaltCase{"f", false, 0}));

// Limits worked out by hand on "0000" (four "<", for ever) and "f0".
struct LimitCase {
  const char* name;
  const char* digits;
  RunLimits limits;
  // Two calls in a row with the same limits, as a debugger's Continue makes.
  uint64_t steps[2];
  bool atBreakpoint[2];
  bool halted;  // after the second call
  int64_t position;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class Limits : public testing::TestWithParam<LimitCase> {};

TEST_P(Limits, StopBeforeTheStepAtABreakpoint) {
  const LimitCase& c = GetParam();
  const ProgramCode program = ProgramFromDigits(c.digits);
  MachineState m = FreshMachine();
  TestConsole t;
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE("call " + std::to_string(call + 1));
    const RunResult r = RunPlain(m, program, t.console, c.limits);
    EXPECT_EQ(r.steps, c.steps[call]);
    EXPECT_EQ(r.atBreakpoint, c.atBreakpoint[call]);
    EXPECT_EQ(r.halted, call == 1 && c.halted);
  }
  EXPECT_EQ(m.position, c.position);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Limits,
    testing::Values(
        // Positions 0 and 1 run; the second call starts at the breakpoint,
        // runs it, and comes round to it again.
        LimitCase{
            "StopsBeforeTheBreakpoint", "0000", {0, {2}}, {2, 4}, {true, true}, false, 2},
        // The run stands at position 0 only after a wrap: left unwrapped.
        LimitCase{
            "FirstStepOfTheCallRuns", "0000", {0, {0}}, {4, 4}, {true, true}, false, 4},
        LimitCase{"CapComesFirst", "0000", {2, {2}}, {2, 2}, {false, false}, false, 4},
        LimitCase{"BreakpointsOutsideTheProgram",
                  "0000",
                  {6, {-1, 4, 99}},
                  {6, 6},
                  {false, false},
                  false,
                  4},
        LimitCase{
            "BreakpointsInAnyOrder", "0000", {0, {3, 1}}, {1, 2}, {true, true}, false, 3},
        // Stopped between two halt marks; the second call makes the second.
        LimitCase{
            "BetweenTwoHaltMarks", "f0", {0, {1}}, {1, 1}, {true, false}, true, -1}),
    [](const testing::TestParamInfo<LimitCase>& p) { return std::string(p.param.name); });

TEST(Run, EmptyProgramReturnsAtOnce) {
  const ProgramCode program = ProgramFromDigits("");
  MachineState m = FreshMachine();
  TestConsole t;
  RunFastest(m, program, t.console);
  EXPECT_EQ(m.position, 0);
}

// A closing bracket on an empty stack jumps to 0; the run then moves one
// place on in the current direction.
TEST(Run, PopOnEmptyStackGoesToZeroThenMoves) {
  // Forward: "+" then "]" (|10-2| = 8) at position 1.
  const ProgramCode forward = ProgramFromDigits("2a0000");
  MachineState m = FreshMachine();
  TestConsole t;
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
}

TEST(Run, MovesOnePlaceAndWrapsBothWays) {
  const ProgramCode program = ProgramFromDigits("0000");
  MachineState m = FreshMachine();
  TestConsole t;
  m.position = 3;
  RunPlain(m, program, t.console, 1);
  EXPECT_EQ(m.position, 4) << "the run loop itself does not wrap";
  RunPlain(m, program, t.console, 1);
  EXPECT_EQ(m.position, 1);
  m.direction = 0;
  m.position = 0;
  RunPlain(m, program, t.console, 1);
  EXPECT_EQ(m.position, -1);
}

}  // namespace
}  // namespace hexdelta
