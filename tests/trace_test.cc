// The tracer's record of the worked examples, step by step.
#include "trace/trace.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/tape_view.h"
#include "tools_test_util.h"
#include "trace/summary.h"

namespace hexdelta {
namespace {

// The first three fields describe the step itself, the other five the machine after it has run.
// The tables and the observer both fill this by position, so a change in field order must be made
// in both.
struct Row {
  int64_t position;
  int nibble;
  int opcode;
  int64_t dataPointer;
  // The value under the pointer after the step: when "<" moves from 36 to 35 in JumpBack, this is
  // the 0 at 35, not the 1 left behind.
  int cell;
  int skipDepth;
  int haltCount;
  size_t stackDepth;
};

// One program with its whole run. The rows must reach the second halt mark, since the test
// compares their number as well as their contents.
struct TraceCase {
  const char* name;
  const char* digits;
  const char* output;
  std::vector<Row> rows;
};

class WorkedExamples : public testing::TestWithParam<TraceCase> {};

// Records a row from inside the observer at each step, then compares the record with the table
// once the run is over. The output and the way the run ended are checked first, so they are
// reported even when the row counts differ.
TEST_P(WorkedExamples, MatchTheirStepTables) {
  const TraceCase& c = GetParam();
  const ProgramCode program = ProgramFromDigits(c.digits);
  MachineState m = FreshMachine();
  TestConsole t;
  std::vector<Row> rows;
  std::vector<uint64_t> steps;
  // The cap of 100 is far above the six or seven steps of these programs; one that failed to halt
  // would end as capped instead of hanging the test.
  const TracedRun run = RunTraced(
      m, program, t.console, 100, [&](const TracedStep& s, const MachineState& after) {
        steps.push_back(s.step);
        rows.push_back({s.position, s.nibble, s.opcode, after.dataPointer,
                        PeekCell(after, after.dataPointer), after.skipDepth,
                        after.haltCount, after.loopStack.size()});
        return true;
      });
  EXPECT_EQ(TestOutput(t), c.output);
  EXPECT_TRUE(run.halted);
  EXPECT_FALSE(run.capped);
  // Fatal, unlike the other checks, because the loop below indexes both vectors with one counter
  // and would read past the shorter one.
  ASSERT_EQ(rows.size(), c.rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "step " << i + 1);
    EXPECT_EQ(steps[i], i + 1);
    EXPECT_EQ(rows[i].position, c.rows[i].position);
    EXPECT_EQ(rows[i].nibble, c.rows[i].nibble);
    EXPECT_EQ(rows[i].opcode, c.rows[i].opcode);
    EXPECT_EQ(rows[i].dataPointer, c.rows[i].dataPointer);
    EXPECT_EQ(rows[i].cell, c.rows[i].cell);
    EXPECT_EQ(rows[i].skipDepth, c.rows[i].skipDepth);
    EXPECT_EQ(rows[i].haltCount, c.rows[i].haltCount);
    EXPECT_EQ(rows[i].stackDepth, c.rows[i].stackDepth);
  }
}

// Each opcode in these rows is the distance between the step's nibble and the nibble of the step
// before, starting from 0. In 27e0f0 that gives 2, 7-2=5, 14-7=7 and 14-0=14. After the jump back
// the nibble before is position 3's own 0, so the same digit now gives 0. In SkippedBody the "."
// at position 1 prints nothing, and only the one at position 3 writes the "0".
INSTANTIATE_TEST_SUITE_P(
    Table, WorkedExamples,
    testing::Values(TraceCase{"AddsTwoPrints",
                              "2050f0",
                              "22",
                              {{0, 2, 2, 36, 1, 0, 0, 0},
                               {1, 0, 2, 36, 2, 0, 0, 0},
                               {2, 5, 5, 36, 2, 0, 0, 0},
                               {3, 0, 5, 36, 2, 0, 0, 0},
                               {4, 15, 15, 36, 2, 0, 1, 0},
                               {5, 0, 15, 36, 2, 0, 2, 0}}},
                    // Position 3 runs twice: as "]" and, after the jump back, as "<".
                    TraceCase{"JumpBack",
                              "27e0f0",
                              "1",
                              {{0, 2, 2, 36, 1, 0, 0, 0},
                               {1, 7, 5, 36, 1, 0, 0, 0},
                               {2, 14, 7, 36, 1, 0, 0, 1},
                               {3, 0, 14, 36, 1, 0, 0, 0},
                               {3, 0, 0, 35, 0, 0, 0, 0},
                               {4, 15, 15, 35, 0, 0, 1, 0},
                               {5, 0, 15, 35, 0, 0, 2, 0}}},
                    TraceCase{"SkippedBody",
                              "72af0f",
                              "0",
                              {{0, 7, 7, 36, 0, 1, 0, 0},
                               {1, 2, 5, 36, 0, 1, 0, 0},
                               {2, 10, 8, 36, 0, 0, 0, 0},
                               {3, 15, 5, 36, 0, 0, 0, 0},
                               {4, 0, 15, 36, 0, 0, 1, 0},
                               {5, 15, 15, 36, 0, 0, 2, 0}}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TraceLine, HasOneFieldPerColumn) {
  MachineState m = FreshMachine();
  // Values that differ from a fresh machine's, so that a column showing the wrong field is
  // noticed. The two stack entries must appear as the depth 2, not as 4 or 9.
  WriteCell(m, 36, 200);
  m.haltCount = 1;
  m.loopStack = {4, 9};
  std::istringstream header(TraceHeader());
  std::istringstream line(FormatTraceLine(12, 3, 15, 13, m));
  std::vector<std::string> names, fields;
  // Splitting at white space leaves the column widths free to change, but an empty field would
  // shift those after it and fail the comparison.
  for (std::string w; header >> w;) names.push_back(w);
  for (std::string w; line >> w;) fields.push_back(w);
  EXPECT_EQ(names, (std::vector<std::string>{"step", "pos", "nib", "op", "sym", "dp",
                                             "cell", "dir", "skip", "halt", "stack"}));
  EXPECT_EQ(fields, (std::vector<std::string>{"12", "3", "f", "13", "[", "36", "200", "1",
                                              "0", "1", "2"}));
  // The line comes without its newline, so ending it is left to the caller.
  EXPECT_EQ(FormatTraceLine(1, 0, 0, 0, m).find('\n'), std::string::npos);
}

// Runs one endless program twice, once for each way of being cut short, and checks that capped and
// stopped are not confused.
TEST(RunTraced, StopsAtTheCapAndWhenTheObserverSaysSo) {
  // The first step decodes to 15, a single halt mark. From then on each f follows another f and
  // decodes to 0, so a second mark never comes.
  const ProgramCode forever = ProgramFromDigits("f");  // never halts
  for (const bool byObserver : {false, true}) {
    MachineState m = FreshMachine();
    TestConsole t;
    uint64_t seen = 0;
    // A cap of 0 means no cap: in that round only the observer can end the run.
    const TracedRun run = RunTraced(m, forever, t.console, byObserver ? 0 : 5,
                                    [&](const TracedStep&, const MachineState&) {
                                      // Turns false on the seventh call. That step has already
                                      // run, so it still counts and steps is 7, not 6. With the
                                      // cap in charge the second half keeps this true.
                                      return ++seen < 7 || !byObserver;
                                    });
    EXPECT_FALSE(run.halted);
    EXPECT_EQ(run.capped, !byObserver);
    EXPECT_EQ(run.stopped, byObserver);
    EXPECT_EQ(run.steps, byObserver ? 7U : 5U);
    EXPECT_EQ(seen, run.steps);
  }
}

TEST(RunTraced, GoesOnWhereAStoppedRunLeftOff) {
  // 27e0f0 in pieces of two steps gives the seven steps of one whole run.
  const ProgramCode program = ProgramFromDigits("27e0f0");
  MachineState m = FreshMachine();
  TestConsole t;
  std::vector<int64_t> positions;
  TracedRun run;
  // Seven steps in pieces of two take four calls; the limit of 10 only keeps a run that never
  // halts from looping here.
  for (int piece = 0; piece < 10 && !run.halted; ++piece) {
    // The second piece ends just after "]" has jumped back, so the third must start at position 3
    // again and decode it as "<". What is needed for that has to survive in m, the only machine
    // state passed between calls.
    run = RunTraced(m, program, t.console, 2,
                    [&](const TracedStep& s, const MachineState&) {
                      positions.push_back(s.position);
                      return true;
                    });
  }
  EXPECT_EQ(TestOutput(t), "1");
  EXPECT_TRUE(run.halted);
  EXPECT_EQ(positions, (std::vector<int64_t>{0, 1, 2, 3, 3, 4, 5}));
}

TEST(Summary, TapeSpanFollowsGrowth) {
  // Forty "<" from address 36, then "+" writes address -4.
  const ProgramCode program = ProgramFromDigits(std::string(40, '0') + "2");
  MachineState m = FreshMachine();
  TestConsole t;
  RunSummary summary;
  // The cap of 41 is exactly the forty moves and the one write, as the program has no halt marks.
  RunTraced(m, program, t.console, 41,
            [&](const TracedStep& s, const MachineState& after) {
              CountStep(s, after, &summary);
              return true;
            });
  // The pointer and the tape end agree here because the write happens at the lowest address
  // reached. The upper end stays at 63: growth to the left adds nothing on the right.
  EXPECT_EQ(summary.lowestAddress, -4);
  EXPECT_EQ(summary.tapeLowest, -4);
  EXPECT_EQ(summary.tapeHighest, 63);
}

TEST(Summary, CountsOpcodesSkipsSpanAndDepth) {
  // 27e0f0 again: "+", ".", "[", "]", "<", "_", "_"; the data pointer goes to 35.
  const ProgramCode program = ProgramFromDigits("27e0f0");
  MachineState m = FreshMachine();
  TestConsole t;
  RunSummary summary;
  const TracedRun run = RunTraced(m, program, t.console, 0,
                                  [&](const TracedStep& s, const MachineState& after) {
                                    CountStep(s, after, &summary);
                                    return true;
                                  });
  EXPECT_EQ(summary.steps, 7U);
  // The index is the opcode, not the digit: digit 7 of this program counts under 5 and digit e
  // under 7.
  EXPECT_EQ(summary.executed[2], 1U);
  EXPECT_EQ(summary.executed[5], 1U);
  EXPECT_EQ(summary.executed[7], 1U);
  EXPECT_EQ(summary.executed[14], 1U);
  EXPECT_EQ(summary.executed[0], 1U);
  EXPECT_EQ(summary.executed[15], 2U);
  EXPECT_EQ(summary.skipped, 0U);
  EXPECT_EQ(summary.lowestAddress, 35);
  EXPECT_EQ(summary.highestAddress, 36);
  // A maximum over the run: the stack is 1 deep only after "[" and is empty again at the end.
  EXPECT_EQ(summary.deepestStack, 1U);
  // Opcodes that never ran are left out of the executed line, which goes in order of opcode.
  EXPECT_EQ(FormatSummary(summary, run.halted ? RunEnding::kHalted : RunEnding::kStepCap),
            "steps: 7 (halted)\n"
            "executed: 0'<'=1 2'+'=1 5'.'=1 7'['=1 14']'=1 15'_'=2\n"
            "skipped: 0\n"
            "data pointer span: 35 to 36\n"
            "tape span: 0 to 63\n"
            "deepest loop stack: 1\n");
}

// 79120f0: "[" on a 0 cell skips "+" and the "]" that ends the skip; then
// ">", "+" and the two halt marks run.
TEST(Summary, CountsSkippedStepsApartFromExecutedOnes) {
  // The digits decode to 7, 2, 8, 1, 2, 15, 15. Steps two and three are the skipped ones, and 5
  // executed plus 2 skipped make the 7 steps.
  const ProgramCode program = ProgramFromDigits("79120f0");
  MachineState m = FreshMachine();
  TestConsole t;
  RunSummary summary;
  const TracedRun run = RunTraced(m, program, t.console, 0,
                                  [&](const TracedStep& s, const MachineState& after) {
                                    // The state after a step does not by itself tell whether it
                                    // was skipped: "[" leaves skipDepth at 1 yet was executed,
                                    // while the closing "]" leaves it at 0 yet was skipped.
                                    CountStep(s, after, &summary);
                                    return true;
                                  });
  EXPECT_EQ(FormatSummary(summary, run.halted ? RunEnding::kHalted : RunEnding::kStepCap),
            "steps: 7 (halted)\n"
            "executed: 1'>'=1 2'+'=1 7'['=1 15'_'=2\n"
            "skipped: 2\n"
            "data pointer span: 36 to 37\n"
            "tape span: 0 to 63\n"
            "deepest loop stack: 0\n");
}

}  // namespace
}  // namespace hexdelta
