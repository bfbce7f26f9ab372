// The debug core against the reference path: every state a session stands
// at, after going forward and back in any order, is the state that many
// plain steps from the start reach, and the output the sink saw is the
// reference run's, each byte once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "core/tape_view.h"
#include "debug/session.h"
#include "machine_test_util.h"
#include "random_digits.h"
#include "test_console.h"

namespace hexdelta {
namespace {

// Thrown in place of a console failure, so that a read past the end of the input unwinds out of
// RunOneStep and a reference run ends there instead of going on with a made-up value.
struct ReadFailed {};
[[noreturn]] void ThrowReadFailed(const char* /*message*/) { throw ReadFailed{}; }

struct Reference {
  MachineState machine;
  std::string output;
  bool halted = false;
  bool inputEnded = false;  // the step after `steps` reads past the input
};

// Takes single steps from a fresh machine until `steps` are done, RunOneStep returns false or a
// read fails. It uses no checkpoints and no DebugSession, so an error in replay cannot show up on
// both sides of a comparison.
Reference PlainRun(const ProgramCode& program, const std::string& input, uint64_t steps) {
  TestConsole t(input);
  t.console.onFailure = ThrowReadFailed;
  Reference r{FreshMachine(), "", false, false};
  RunResult result;
  try {
    while (result.steps < steps && RunOneStep(r.machine, program, t.console, result)) {
    }
  } catch (const ReadFailed&) {
    r.inputEnded = true;
  }
  r.halted = result.halted;
  r.output = TestOutput(t);
  return r;
}

// An ASSERT here leaves only this helper; the calling test goes on with its next line.
void ExpectSameMachine(const MachineState& want, const MachineState& got, uint64_t step) {
  SCOPED_TRACE("at step " + std::to_string(step));
  // Offset and end must agree before the memcmp below, because the size is worked out from `want`
  // alone and is then used to read `got` as well.
  ASSERT_EQ(want.tapeOffset, got.tapeOffset);
  ASSERT_EQ(want.tapeEnd, got.tapeEnd);
  const auto size = static_cast<size_t>(TapeSize(want));
  // tapeBase says where the tape sits inside its own allocation, which may differ between two
  // equal machines. It is used to find the first cell on each side and is not compared itself.
  EXPECT_EQ(0, std::memcmp(want.tape.get() + want.tapeBase - want.tapeOffset,
                           got.tape.get() + got.tapeBase - got.tapeOffset, size));
  EXPECT_EQ(want.dataPointer, got.dataPointer);
  EXPECT_EQ(want.direction, got.direction);
  EXPECT_EQ(want.loopStack, got.loopStack);
  EXPECT_EQ(want.skipDepth, got.skipDepth);
  EXPECT_EQ(want.previousNibble, got.previousNibble);
  EXPECT_EQ(want.haltCount, got.haltCount);
  EXPECT_EQ(want.position, got.position);
}

// A session on `input`, handed over a few bytes at a time as a terminal
// would, its output gathered.
struct Harness {
  // The callbacks capture `this`, so a Harness must stay where it was built: a copy or a move
  // would leave them pointing at the old object. They are set before StartSession, so the session
  // has them from its start.
  explicit Harness(const ProgramCode& program, std::string in, SessionOptions options,
                   uint64_t chunkStart)
      : input(std::move(in)), random(chunkStart) {
    session.io.liveInput = [this](std::string* bytes) {
      // Hands over 1 to 7 bytes, or what is left if that is less, so a line such as "123\n" may
      // arrive in pieces. Once the input is used up, n is 0 and nothing is appended.
      const size_t n = std::min<size_t>(input.size() - given, 1 + random() % 7);
      bytes->append(input, given, n);
      given += n;
    };
    // Appends without looking for repeats, so output sent again during a replay makes the string
    // longer than the reference's.
    session.io.sink = [this](const uint8_t* bytes, size_t size) {
      output.append(reinterpret_cast<const char*>(bytes), size);
      return true;
    };
    StartSession(session, program, options);
  }
  DebugSession session;
  std::string input;
  size_t given = 0;
  std::mt19937_64 random;
  std::string output;
};

std::string InputLines(std::mt19937_64& random, int count) {
  std::string text;
  // Numbers run from 0 to 299, so some lie above 255, the largest value a cell holds.
  for (int i = 0; i < count; ++i) text += std::to_string(random() % 300) + "\n";
  return text;
}

// Reads, writes and loops are common, so that replays meet all of them.
std::string RandomProgram(std::mt19937_64& random) {
  // One weight for each opcode from 0 to 15. They add up to 55, so opcode 2, with weight 8, has a
  // share of 8/55.
  const std::array<int, 16> weights = {6, 6, 8, 6, 3, 3, 2, 5, 5, 3, 1, 1, 1, 2, 2, 1};
  return RandomDigitsByOpcode(random, 12 + random() % 60, weights);
}

struct SessionCase {
  uint64_t checkpointInterval;
  size_t checkpointBudget;
};

class GoingBack : public testing::TestWithParam<SessionCase> {};

TEST_P(GoingBack, EveryStateIsThePlainPathsAndNoOutputRepeats) {
  // The seed comes from the parameters alone, so a failing case repeats exactly: interval 7 and
  // budget 2048 give 7 * 7919 + 2048 = 57481.
  std::mt19937_64 random(GetParam().checkpointInterval * 7919 + GetParam().checkpointBudget);
  int readAndWrote = 0;  // rounds whose replays met reads and output
  int longRuns = 0;      // rounds past a few checkpoints
  for (int round = 0; round < 40; ++round) {
    const std::string digits = RandomProgram(random);
    SCOPED_TRACE("program " + digits);
    const ProgramCode program = ProgramFromDigits(digits);
    const std::string input = InputLines(random, 3000);
    Harness h(program, input, {GetParam().checkpointInterval, GetParam().checkpointBudget},
              random());
    DebugSession& s = h.session;
    // The furthest step the session has stood at; going back does not lower it.
    uint64_t frontier = 0;
    for (int move = 0; move < 30; ++move) {
      switch (random() % 5) {
        case 0:
        case 1:
          if (!s.halted) StepForward(s, 1 + random() % 400);
          break;
        case 2:
          // The count may be larger than the steps taken so far. The checks below start from
          // s.steps, wherever the session came to rest.
          ReverseStep(s, 1 + random() % 300);
          break;
        case 3:
          // The + 1 makes the frontier itself a possible target and keeps the modulus from being 0
          // before the first step. The target may lie ahead of the present step as well as behind
          // it.
          GoToStep(s, random() % (frontier + 1));
          break;
        default:
          ReverseNext(s);
          break;
      }
      frontier = std::max(frontier, s.steps);
      const Reference at = PlainRun(program, input, s.steps);
      ASSERT_EQ(at.halted, s.halted);
      ExpectSameMachine(at.machine, s.machine, s.steps);
      // Output already sent is not taken back, so it is compared at the frontier and the machine
      // at s.steps. After going forward to 300 and back to 120, the machine must match step 120
      // and the output step 300.
      const Reference far = PlainRun(program, input, frontier);
      ASSERT_EQ(far.output, h.output) << "at step " << s.steps << ", frontier " << frontier;
      ASSERT_LE(s.checkpoints.bytes, GetParam().checkpointBudget);
    }
    if (!s.io.input.empty() && !h.output.empty()) ++readAndWrote;
    if (frontier > 1000) ++longRuns;
  }
  // Keeps the test from passing on programs that hardly read, write or run: at least 10 of the 40
  // rounds must have done so.
  EXPECT_GE(readAndWrote, 10);
  EXPECT_GE(longRuns, 10);
}

// Checkpoints every few steps, and budgets that make the store thin them
// out at once or never.
INSTANTIATE_TEST_SUITE_P(Checkpoints, GoingBack,
                         testing::Values(SessionCase{1, size_t{1} << 30},
                                         SessionCase{7, size_t{1} << 30},
                                         SessionCase{7, 2048},
                                         SessionCase{64, 4096},
                                         SessionCase{kDefaultCheckpointInterval,
                                                     kDefaultCheckpointBudget}));

// Calls `look` with each state of the reference path before step `end`,
// and the steps taken to it.
template <typename Look>
void WalkPlain(const ProgramCode& program, const std::string& input, uint64_t end,
               Look look) {
  TestConsole t(input);
  t.console.onFailure = ThrowReadFailed;
  MachineState m = FreshMachine();
  RunResult result;
  look(m, uint64_t{0});
  // The test comes before the step, hence the + 1: with `end` 5, the step from 3 to 4 is taken and
  // shown, and the one to 5 is not.
  while (result.steps + 1 < end && RunOneStep(m, program, t.console, result)) {
    look(m, result.steps);
  }
}

// The last step before `present` after which the cell differs from before
// it, on the reference path; 0 when there is none.
uint64_t LastChangeBefore(const ProgramCode& program, const std::string& input,
                          uint64_t present, int64_t address) {
  uint64_t last = 0;
  Cell before = 0;
  WalkPlain(program, input, present, [&](const MachineState& m, uint64_t step) {
    const Cell now = PeekCell(m, address);
    // The first look only records the cell, as there is nothing earlier to compare with. For
    // values 0, 0, 5, 5 at steps 0 to 3 the result is 2, the first step at which the new value
    // stands.
    if (step > 0 && now != before) last = step;
    before = now;
  });
  return last;
}

TEST(ReverseContinue, FindsTheLastStepThatChangedAWatchedCell) {
  std::mt19937_64 random(20);
  int found = 0;
  for (int round = 0; round < 60; ++round) {
    const std::string digits = RandomProgram(random);
    SCOPED_TRACE("program " + digits);
    const ProgramCode program = ProgramFromDigits(digits);
    const std::string input = InputLines(random, 3000);
    Harness h(program, input, {1 + random() % 50, size_t{1} << 30}, random());
    DebugSession& s = h.session;
    StepForward(s, 200 + random() % 2000);
    const int64_t address = kInitialDataPointer - 2 + static_cast<int64_t>(random() % 5);
    AddWatch(s, address);
    // Taken before ReverseContinue, which changes s.steps.
    const uint64_t present = s.steps;
    const uint64_t want = LastChangeBefore(program, input, present, address);
    const Stop stop = ReverseContinue(s);
    if (want == 0) {
      EXPECT_EQ(StopReason::kStartOfRun, stop.reason);
      EXPECT_EQ(0U, s.steps);
      continue;
    }
    ++found;
    ASSERT_EQ(StopReason::kWatch, stop.reason);
    EXPECT_EQ(want, s.steps);
    EXPECT_EQ(address, stop.address);
    EXPECT_EQ(PeekCell(s.machine, address), stop.after);
    ExpectSameMachine(PlainRun(program, input, s.steps).machine, s.machine, s.steps);
    // Forward from there, the same watch stops at the same step again.
    GoToStep(s, want - 1);
    const Stop again = Continue(s, 1);
    EXPECT_EQ(StopReason::kWatch, again.reason);
    EXPECT_EQ(want, s.steps);
  }
  // Without enough rounds in which the cell changed, the checks above would hardly have run.
  EXPECT_GT(found, 10);
}

TEST(ReverseContinue, StopsAtTheLatestEarlierBreakpointWhoseConditionHolds) {
  std::mt19937_64 random(21);
  for (int round = 0; round < 60; ++round) {
    const std::string digits = RandomProgram(random);
    SCOPED_TRACE("program " + digits);
    const ProgramCode program = ProgramFromDigits(digits);
    const std::string input = InputLines(random, 3000);
    Harness h(program, input, {1 + random() % 50, size_t{1} << 30}, random());
    DebugSession& s = h.session;
    StepForward(s, 100 + random() % 1500);
    const int64_t position = static_cast<int64_t>(random() % digits.size());
    // Half the rounds use a plain breakpoint; the others also ask that the cell at the initial
    // data pointer hold 0, 1 or 2.
    const std::optional<CellCondition> condition =
        random() % 2 == 0 ? std::nullopt
                          : std::optional<CellCondition>(
                                CellCondition{kInitialDataPointer, static_cast<Cell>(random() % 3)});
    AddBreakpoint(s, position, condition);
    const uint64_t present = s.steps;
    uint64_t want = 0;
    // Tells a hit at step 0 from no hit, since `want` is 0 in both cases and only the stop reason
    // differs.
    bool any = false;
    WalkPlain(program, input, present, [&](const MachineState& m, uint64_t step) {
      // The machine's position may lie outside the code, for instance just past the last digit, so
      // it is wrapped before it is compared with the breakpoint's.
      const bool at = WrapPosition(m.position, program.codeLength) == position;
      if (at && (!condition || PeekCell(m, condition->address) == condition->value)) {
        want = step;
        any = true;
      }
    });
    const Stop stop = ReverseContinue(s);
    EXPECT_EQ(any ? StopReason::kBreakpoint : StopReason::kStartOfRun, stop.reason);
    EXPECT_EQ(want, s.steps);
  }
}

}  // namespace
}  // namespace hexdelta
