// The tracer's windows, cells, breakpoints, source lines and summaries, run
// as a real process. Expected lines come from a full trace of the same run,
// so that the fast engine's part is checked against the plain loop's.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "process.h"
#include "tools_test_util.h"
#include "scratch_folder.h"

namespace hexdelta {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Three cells and two loops, one inside the other; the one program of these
// tests, so that every option is seen on the same run.
constexpr char kSource[] =
    "+3 > +2 <\n"
    "while > while > + > + << - end\n"
    "  > while < + > - end < < - end\n"
    "> > > . halt\n";

// Checks the tracer by comparing runs with each other. Before each test of the first group one
// program is assembled and traced in full, and windows, watched cells, breakpoints, source lines
// and totals are then held against those rows. This rests on row i of the full trace being step i,
// with the header as row 0. The later groups use small programs of their own to cover how runs
// end, which arguments are refused, breakpoints after a lap, and whether every engine gives the
// same bytes as the plain one.
class TraceOptions : public ScratchFolder {
 protected:
  void SetUp() override {
    // The base class has to run first, because Put and the tools below need the scratch folder.
    ScratchFolder::SetUp();
    Put("p.hda", kSource);
    const ProcessResult assembled =
        Tool(HEXDELTA_ASM, {"p.hda", "-o", "p.hex", "-m", "p.map"}, "");
    ASSERT_EQ(assembled.status, 0) << assembled.err;
    full_ = Fields(Trace({"p.hex"}).err);
    // Keeps the row slices used by the tests, which go up to step 30, inside the vector. A fatal
    // failure in SetUp also keeps the test body from running on a half-filled table.
    ASSERT_GT(full_.size(), 40U);
  }

  ProcessResult Trace(std::vector<std::string> arguments, std::string input = "") {
    return Tool(HEXDELTA_TRACE, std::move(arguments), std::move(input));
  }

  // The step of the full trace at the given position, from step `from` on.
  uint64_t FirstStepAt(const std::string& position, uint64_t from) const {
    // Starts at 1 because row 0 is the header, whose first field is the word "step" and would make
    // stoull throw. The result 0 can stand for "not found", since steps are numbered from 1.
    for (size_t i = 1; i < full_.size(); ++i) {
      if (std::stoull(full_[i][0]) >= from && full_[i][1] == position) {
        return std::stoull(full_[i][0]);
      }
    }
    return 0;
  }

  Rows full_;  // header, then one row per step
};

TEST_F(TraceOptions, AWindowShowsTheSameLinesAsTheFullTrace) {
  const ProcessResult r = Trace({"--from", "20", "--to", "30", "p.hex"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "6");  // the run goes on to the end after the window
  // The end of the range is exclusive, so these are the rows of steps 20 to 30, eleven in all.
  // With the header the window prints twelve.
  const Rows expected(full_.begin() + 20, full_.begin() + 31);
  Rows rows = Fields(r.err);
  ASSERT_EQ(rows.size(), 12U) << r.err;
  EXPECT_EQ(rows[0], full_[0]);
  EXPECT_EQ(Rows(rows.begin() + 1, rows.end()), expected);
}

TEST_F(TraceOptions, WatchedCellsFollowEveryStep) {
  const ProcessResult r = Trace({"--watch", "36,39", "--cells", "36:37", "p.hex"});
  EXPECT_EQ(r.status, 0) << r.err;
  const Rows rows = Fields(r.err);
  ASSERT_EQ(rows.size(), full_.size());
  std::vector<std::string> header = full_[0];
  // The added columns follow the order of the options on the command line: the two of --watch come
  // first, at indexes 11 and 12, then the two of --cells, at 13 and 14. Cell 36 is asked for twice
  // and shown twice, which the loop below uses to compare both options.
  for (const char* name : {"[36]", "[39]", "[36]", "[37]"}) header.push_back(name);
  EXPECT_EQ(rows[0], header);
  for (size_t i = 1; i < rows.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "step " << i);
    ASSERT_EQ(rows[i].size(), full_[i].size() + 4);
    EXPECT_EQ(std::vector<std::string>(rows[i].begin(), rows[i].begin() + 11), full_[i]);
    // The cell column and the watched cell of the same address agree.
    const std::string& dp = full_[i][5];
    const std::string& cell = full_[i][6];
    if (dp == "36") {
      EXPECT_EQ(rows[i][11], cell);
    }
    if (dp == "39") {
      EXPECT_EQ(rows[i][12], cell);
    }
    EXPECT_EQ(rows[i][11], rows[i][13]);
  }
  // Cell 39 ends with 3 * 2.
  EXPECT_EQ(rows.back()[12], "6");
}

TEST_F(TraceOptions, ABreakpointStopsBeforeItsStepAndShowsTheTapeAndStack) {
  // A position from the middle of the run lies inside the loops, so it is reached again later. The
  // test needs that second visit, and the assertion on it below fails if the program is changed so
  // that there is none.
  const std::string position = full_[full_.size() / 2][1];
  const uint64_t first = FirstStepAt(position, 1);
  const uint64_t second = FirstStepAt(position, first + 1);
  ASSERT_NE(second, 0U);
  // From step 1 the run must stop at the first visit. Starting one step after that visit, it must
  // pass over the first and stop at the second.
  for (const uint64_t from : {uint64_t{1}, first + 1}) {
    SCOPED_TRACE(testing::Message() << "from " << from);
    const uint64_t expected = from == 1 ? first : second;
    const ProcessResult r = Trace(
        {"--summary", "--break", position, "--from", std::to_string(from), "p.hex"});
    EXPECT_EQ(r.status, 7) << r.err;
    // The program writes only after its loops, so a run stopped inside them has no output.
    EXPECT_EQ(r.out, "");
    const Rows rows = Fields(r.err);
    ASSERT_GE(rows.size(), 4U) << r.err;
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{"breakpoint:", "position", position + ",",
                                        "before", "step", std::to_string(expected)}));
    // The stack depth and the cells after the step before it.
    const std::vector<std::string>& before = full_[expected - 1];
    // The row of the step before the stop holds the state at the stop, since rows show the state
    // after their step. This works only while the stop is later than step 1, because row 0 is the
    // header. The stack line has three words and then one entry for each open loop.
    EXPECT_EQ(rows[1][0], "loop");
    EXPECT_EQ(rows[1][2], "(" + before[10] + "):");
    EXPECT_EQ(rows[1].size(), 3 + std::stoul(before[10]));
    EXPECT_NE(r.err.find("cells 0 to 63, data pointer " + before[5] + " (*)\n"),
              std::string::npos)
        << r.err;
    // The step at the breakpoint has not run, so it is not counted.
    EXPECT_NE(r.err.find("steps: " + std::to_string(expected - 1) +
                         " (stopped at a breakpoint)\n"),
              std::string::npos)
        << r.err;
  }
}

// The assembler leaves the source text in the program as notes, and the map holds the same link by
// position, so both ways must give identical traces. The source text is split at blanks like
// everything else, so rows differ in length: index 11 is the line number and the text begins at
// 12.
TEST_F(TraceOptions, TheSourceLineComesFromTheCommentsOrTheMap) {
  const ProcessResult comments = Trace({"--source", "p.hex"});
  const ProcessResult map = Trace({"--map", "p.map", "p.hex"});
  EXPECT_EQ(comments.status, 0) << comments.err;
  EXPECT_EQ(map.status, 0) << map.err;
  EXPECT_EQ(comments.err, map.err);
  const Rows rows = Fields(map.err);
  ASSERT_EQ(rows.size(), full_.size());
  EXPECT_EQ(rows[0].back(), "source");
  EXPECT_EQ(rows[1][11], "L1");  // "+3" first
  EXPECT_EQ(rows[1][12], "+3");
  EXPECT_EQ(rows.back()[11], "L4");  // the second halt mark
  EXPECT_EQ(rows.back().back(), "halt");
  // Every line of the source shows up, in the order of the first steps.
  std::vector<std::string> order;
  for (size_t i = 1; i < rows.size(); ++i) {
    if (order.empty() || order.back() != rows[i][11]) {
      if (std::find(order.begin(), order.end(), rows[i][11]) == order.end()) {
        order.push_back(rows[i][11]);
      }
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"L1", "L2", "L3", "L4"}));
}

// Steps are numbered from 1 without gaps, so the number in the last row is the total. The last
// row's data pointer is likewise the final one that the summary must report.
TEST_F(TraceOptions, SummaryAndCountsAgreeWithTheFullTrace) {
  const ProcessResult summary = Trace({"--summary", "p.hex"});
  const ProcessResult counts = Trace({"--counts", "p.hex"});
  const std::string steps = "steps: " + full_.back()[0] + " (halted)\n";
  EXPECT_EQ(summary.status, 0) << summary.err;
  EXPECT_EQ(counts.status, 0) << counts.err;
  EXPECT_EQ(summary.err.rfind(steps, 0), 0U) << summary.err;
  EXPECT_EQ(counts.err.rfind(steps, 0), 0U) << counts.err;
  EXPECT_NE(summary.err.find("\ndata pointer: " + full_.back()[5] + "\n"),
            std::string::npos)
      << summary.err;
}

// The largest count and the addresses at both ends are values like any other.
TEST_F(TraceOptions, EdgeValuesAreAccepted) {
  // The values are 2^64 - 1 for the step count and the two ends of the signed 64-bit range for the
  // addresses. A range from the largest address to itself is one cell, and a loop that stepped
  // past it to find its end would overflow. The address that starts with a minus sign must be
  // taken as a value, not as an option.
  const ProcessResult r =
      Trace({"--max-steps", "18446744073709551615", "--cells",
             "9223372036854775807:9223372036854775807", "--watch",
             "-9223372036854775808", "p.hex"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "6");
  const Rows rows = Fields(r.err);
  ASSERT_EQ(rows.size(), full_.size());
  // --cells comes before --watch in the arguments, so its column is the last but one. Both
  // addresses lie far outside the tape and read as 0 on every step.
  EXPECT_EQ(rows[0].end()[-2], "[9223372036854775807]");
  EXPECT_EQ(rows[0].back(), "[-9223372036854775808]");
  for (size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(std::vector<std::string>(rows[i].begin(), rows[i].end() - 2), full_[i]);
    EXPECT_EQ(rows[i].end()[-2], "0");
    EXPECT_EQ(rows[i].back(), "0");
  }
}

// Each form gives what the first of its group gives: values attached with
// "=", and options after the program.
TEST_F(TraceOptions, OptionsTakeTheirValuesInEveryForm) {
  // The first entry of each group is the reference for the others. The third group ends at a
  // breakpoint and the others at the end, the cap or a summary, so the forms are compared for more
  // than one kind of result.
  const std::vector<std::vector<std::vector<std::string>>> kGroups = {
      {{"--from", "20", "--to", "30", "--watch", "36,38", "p.hex"},
       {"--from=20", "--to=30", "--watch=36,38", "p.hex"},
       {"p.hex", "--to=30", "--from", "20", "--watch=36,38"}},
      {{"--cells", "35:38", "--max-steps", "12", "p.hex"},
       {"p.hex", "--cells=35:38", "--max-steps=12"}},
      {{"--break", "7", "--map", "p.map", "p.hex"}, {"p.hex", "--map=p.map", "--break=7"}},
      {{"--summary", "--output", "t.txt", "p.hex"}, {"p.hex", "--output=t.txt", "--summary"}},
  };
  for (const auto& group : kGroups) {
    const ProcessResult first = Trace(group[0]);
    // Without this check a group whose forms were all refused with the same usage message would
    // pass.
    EXPECT_NE(first.status, 2) << first.err;
    for (const auto& arguments : group) {
      SCOPED_TRACE(testing::PrintToString(arguments));
      const ProcessResult r = Trace(arguments);
      EXPECT_EQ(r.status, first.status);
      EXPECT_EQ(r.out, first.out);
      EXPECT_EQ(r.err, first.err);
    }
  }
}

// With the program itself coming from standard input, the lines it reads need another source, here
// the file given by --input. The assembler's output is passed on as it is, notes included.
TEST_F(TraceOptions, ProgramFromStandardInputAndLinesFromAFile) {
  Put("in.txt", "41\n");
  const ProcessResult program = Tool(HEXDELTA_ASM, {"-"}, ", . halt\n");
  ASSERT_EQ(program.status, 0) << program.err;
  const ProcessResult r = Trace({"--summary", "--input", "in.txt", "-"}, program.out);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "41");
}

struct EndingCase {
  const char* name;
  std::vector<std::string> options;
  StdoutKind stdoutKind;
  int status;
  const char* report;  // a part of standard error
};

class TraceEndings : public ScratchFolder,
                     public testing::WithParamInterface<EndingCase> {};

// "+", "." and ",": the read finds no line, or the flush before it finds no
// room for the output.
TEST_P(TraceEndings, SayHowTheRunEnded) {
  // The digits 2, 7 and 3 are opcodes 2, 5 and 4, measured from 0, 2 and 7. The read comes after a
  // write on purpose: the output still held has to be flushed before it, so a full device is
  // noticed at that point.
  Put("p.hex", "2730f0");
  const EndingCase& c = GetParam();
  ProcessRequest request;
  request.executable = HEXDELTA_TRACE;
  request.arguments = c.options;
  request.arguments.push_back("p.hex");
  request.stdoutKind = c.stdoutKind;
  request.workingDirectory = folder_.string();
  const ProcessResult r = RunProcess(request);
  EXPECT_EQ(r.status, c.status);
  EXPECT_NE(r.err.find(c.report), std::string::npos) << r.err;
}

// --counts reports 2 steps because "+" and "." were done and the read that failed is not counted.
// --summary runs on the fast engine, which does not know how far it came inside a block, and it
// must say so and not print a wrong number. An input that cannot be opened is status 1, unlike an
// input that ends, which is 5.
INSTANTIATE_TEST_SUITE_P(
    Table, TraceEndings,
    testing::Values(
        EndingCase{"SummaryAtEndOfInput",
                   {"--summary"},
                   StdoutKind::kCapture,
                   5,
                   "steps: not known (the input ended while the program was reading a "
                   "line, inside a block of the fast engine)\n"},
        EndingCase{"CountsAtEndOfInput",
                   {"--counts"},
                   StdoutKind::kCapture,
                   5,
                   "steps: 2 (the input ended while the program was reading a line)\n"},
        EndingCase{"CountsAtAFailedWrite",
                   {"--counts"},
                   StdoutKind::kDevFull,
                   6,
                   "(standard output could not be written)\n"},
        EndingCase{"InputIsAFolder",
                   {"--input", "."},
                   StdoutKind::kCapture,
                   1,
                   "hexdelta-trace: cannot open .: Is a directory\n"},
        EndingCase{"LinesAtAFailedWrite",
                   {},
                   StdoutKind::kDevFull,
                   6,
                   "hexdelta-trace: standard output could not be written\n"}),
    [](const auto& p) { return std::string(p.param.name); });

// Shares its name with the struct in tools_cli_test.cc but has other fields and no status, because
// every case here ends with 2. The unnamed namespace keeps the two types apart.
struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* err;  // the first line of standard error
};

class TraceUsage : public ScratchFolder, public testing::WithParamInterface<UsageCase> {};

TEST_P(TraceUsage, FailsWithOneClearMessage) {
  Put("p.hex", "2050f0");
  std::vector<std::string> arguments = GetParam().arguments;
  arguments.push_back("p.hex");
  const ProcessResult r = Tool(HEXDELTA_TRACE, arguments, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  // Only the first line is compared, and as a whole, so a message with extra words fails. The hint
  // to try --help may follow on the next line.
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), GetParam().err);
}

// The limits are tried from just outside: 2^64 for the step count, one below the lowest address
// for --watch, and 6 for a program whose positions are 0 to 5. The range over every address has
// 2^64 cells, a size that wraps to 0 in 64 bits, so a plain check of B - A + 1 against 256 would
// let it through. The p.map of the last row does not exist, so that conflict must be found before
// the map is opened.
INSTANTIATE_TEST_SUITE_P(
    Table, TraceUsage,
    testing::Values(
        UsageCase{"WindowBackward",
                  {"--from", "9", "--to", "3"},
                  "hexdelta-trace: --from is after --to"},
        UsageCase{"CellsBackward",
                  {"--cells", "9:3"},
                  "hexdelta-trace: --cells takes a range A:B of addresses, A <= B, at "
                  "most 256 cells"},
        UsageCase{"CellsTooMany",
                  {"--cells", "0:1000"},
                  "hexdelta-trace: --cells takes a range A:B of addresses, A <= B, at "
                  "most 256 cells"},
        UsageCase{"CellsAcrossEveryAddress",
                  {"--cells", "-9223372036854775808:9223372036854775807"},
                  "hexdelta-trace: --cells takes a range A:B of addresses, A <= B, at "
                  "most 256 cells"},
        UsageCase{"StepsPastTheCount",
                  {"--max-steps", "18446744073709551616"},
                  "hexdelta-trace: --max-steps needs a whole number above 0"},
        UsageCase{"WatchPastTheAddresses",
                  {"--watch", "-9223372036854775809"},
                  "hexdelta-trace: --watch takes addresses separated by commas"},
        UsageCase{"FlagWithAValue",
                  {"--summary=yes"},
                  "hexdelta-trace: --summary takes no value"},
        UsageCase{"UnknownOptionWithAValue",
                  {"--fast=1"},
                  "hexdelta-trace: unknown option '--fast=1'"},
        UsageCase{"EmptyAttachedBreak",
                  {"--break="},
                  "hexdelta-trace: --break takes a position, a whole number from 0"},
        UsageCase{"EmptyAttachedOutput",
                  {"--output="},
                  "hexdelta-trace: --output needs a file name"},
        UsageCase{"WatchNotAnAddress",
                  {"--watch", "3,x"},
                  "hexdelta-trace: --watch takes addresses separated by commas"},
        UsageCase{"BreakNegative",
                  {"--break", "-1"},
                  "hexdelta-trace: --break takes a position, a whole number from 0"},
        UsageCase{"BreakPastTheEnd",
                  {"--break", "6"},
                  "hexdelta-trace: --break 6: the program's positions are 0 to 5"},
        UsageCase{"SourceAndMap",
                  {"--source", "--map", "p.map"},
                  "hexdelta-trace: --source and --map both name where the source lines "
                  "come from"}),
    [](const auto& p) { return std::string(p.param.name); });

// --output naming a file the run reads: the trace would truncate it before
// the run and leave the program, its lines or its map lost.
struct OutputOverCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* file;  // the one --output names
  const char* err;
};

class TraceOutputOver : public ScratchFolder,
                        public testing::WithParamInterface<OutputOverCase> {};

TEST_P(TraceOutputOver, IsRefusedAndTheFileKept) {
  Put("p.hex", "499acf0f");  // reads a line, writes it, halts
  Put("in.txt", "5\n");
  Put("p.map", "hexdelta source map 1\nsource p.hda\n");
  const std::string before = ReadFile(folder_ / GetParam().file);
  std::vector<std::string> arguments = GetParam().arguments;
  // The "./" makes the name differ from the one given for reading, so comparing the two names as
  // text would miss that they are the same file.
  arguments.insert(arguments.end(), {"--output", std::string("./") + GetParam().file});
  const ProcessResult r = Tool(HEXDELTA_TRACE, arguments, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, GetParam().err);
  // The status and message alone would not show that the refusal came in time. If the trace file
  // were opened for writing first, it would already be empty here.
  EXPECT_EQ(ReadFile(folder_ / GetParam().file), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TraceOutputOver,
    testing::Values(
        OutputOverCase{"TheProgram",
                       {"p.hex", "--input", "in.txt"},
                       "p.hex",
                       "hexdelta-trace: --output ./p.hex is the program, which the trace "
                       "would overwrite\n"},
        OutputOverCase{"TheInput",
                       {"p.hex", "--input", "in.txt"},
                       "in.txt",
                       "hexdelta-trace: --output ./in.txt is the input, which the trace "
                       "would overwrite\n"},
        OutputOverCase{"TheMap",
                       {"p.hex", "--input", "in.txt", "--map", "p.map"},
                       "p.map",
                       "hexdelta-trace: --output ./p.map is the map, which the trace "
                       "would overwrite\n"}),
    [](const auto& p) { return std::string(p.param.name); });

// Four "+" and round again from the start, for ever: the run stands past
// the last digit when it comes back to the breakpoint at 0.
struct LapCase {
  const char* name;
  std::vector<std::string> options;
  const char* report;
};

// Googletest prints a parameter through this function. Without it the struct would be shown as raw
// bytes, pointers included, which say nothing about the case.
void PrintTo(const LapCase& c, std::ostream* os) { *os << c.name; }

class BreakpointAfterALap : public ScratchFolder,
                            public testing::WithParamInterface<LapCase> {};

TEST_P(BreakpointAfterALap, NamesThePositionInTheProgram) {
  // Every digit is 2 away from the one before it, and the first 2 is also 2 away from the last 0,
  // so each lap repeats the same four "+". Position 0 is therefore reached at steps 1, 5, 9 and so
  // on.
  Put("laps.hex", "2020");
  std::vector<std::string> arguments = GetParam().options;
  arguments.push_back("laps.hex");
  const ProcessResult r = Tool(HEXDELTA_TRACE, arguments, "");
  EXPECT_EQ(r.status, 7) << r.err;
  EXPECT_NE(r.err.find(GetParam().report), std::string::npos) << r.err;
}

// From step 2 the next visit to position 0 is step 5, and from step 6 it is step 9. The reported
// position must still be 0 and not 4 or 8, which are the digits passed so far.
INSTANTIATE_TEST_SUITE_P(
    Table, BreakpointAfterALap,
    testing::Values(LapCase{"FastEngine",
                            {"--summary", "--break", "0", "--from", "2"},
                            "breakpoint: position 0, before step 5\n"},
                    LapCase{"FastEngineLaterLap",
                            {"--summary", "--break", "0", "--from", "6"},
                            "breakpoint: position 0, before step 9\n"},
                    LapCase{"TraceLines",
                            {"--break", "0", "--from", "2"},
                            "breakpoint: position 0, before step 5\n"}),
    [](const auto& p) { return std::string(p.param.name); });

// With no digits there is no range of positions to name, so the message differs from the one for a
// breakpoint past the end.
TEST_F(ScratchFolder, AProgramWithoutDigitsHasNoPlaceToBreak) {
  Put("empty.hex", "/ only a note /");
  const ProcessResult r = Tool(HEXDELTA_TRACE, {"--break", "0", "empty.hex"}, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "hexdelta-trace: --break 0: the program has no digits\n");
}

// The first two lines have the form the assembler writes, so it is the third that must be refused.
// The status is 1, as for other files that cannot be used, and the empty output shows that the
// program, which would print 22, never started.
TEST_F(ScratchFolder, ABrokenMapIsRefused) {
  Put("p.hex", "2050f0");
  Put("bad.map", "hexdelta source map 1\nsource p.hda\n4 2 1\n");
  const ProcessResult r = Tool(HEXDELTA_TRACE, {"--map", "bad.map", "p.hex"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("hexdelta-trace: bad.map: ", 0), 0U) << r.err;
  EXPECT_EQ(r.out, "");
}

// Loops that write, which no fold takes, run long enough for the native
// engine to compile their blocks (after 16,384 runs) well before the steps
// where these runs stop or show lines.
constexpr char kWritingLoops[] = "+200 while > +200 while > + : < - end < - end halt\n";
// A loop that moves five cells right on every lap and never ends: the tape
// grows under the fast engine.
constexpr char kGrowingTape[] = "+1 while >5 +50 while : - end +1 end\n";
// Reads and writes a line until the input ends.
constexpr char kEcho[] = "+1 while , . end halt\n";

// Lines of 1 to 9, none of which ends the echo.
std::string ManyLines(int count) {
  std::string lines;
  // Gives 1 to 9 and then 1 again: i = 8 gives 9 and i = 9 gives 1. A 0 must never appear, since
  // it would end the echo's loop before the input runs out.
  for (int i = 0; i < count; ++i) lines += std::to_string(1 + i % 9) + "\n";
  return lines;
}

// The status is the one expected from the plain engine. The other engines are then compared with
// that run, not with this field.
struct EngineCase {
  const char* name;
  const char* source;
  std::vector<std::string> options;
  std::string input;
  int status;
};

void PrintTo(const EngineCase& c, std::ostream* os) { *os << c.name; }

class TraceOnEveryEngine : public ScratchFolder,
                           public testing::WithParamInterface<EngineCase> {};

// The steps without a line run on the chosen engine: every engine, and the
// default, gives the plain engine's bytes and status.
TEST_P(TraceOnEveryEngine, WritesWhatThePlainEngineWrites) {
  const EngineCase& c = GetParam();
  const ProcessResult assembled = Tool(HEXDELTA_ASM, {"-", "-o", "p.hex"}, c.source);
  ASSERT_EQ(assembled.status, 0) << assembled.err;
  std::vector<std::string> arguments = c.options;
  arguments.insert(arguments.end(), {"p.hex", "--engine", "plain"});
  const ProcessResult plain = Tool(HEXDELTA_TRACE, arguments, c.input);
  // Fatal on purpose: if the plain run ended in another way than the case intends, agreement
  // between the engines would prove nothing about that case.
  ASSERT_EQ(plain.status, c.status) << plain.err;
  // The first run names no engine and so tests the default. The loop adds one run for each engine
  // in this build, plain included, with the value attached by "=", while the reference run above
  // gave it as a separate argument.
  std::vector<std::vector<std::string>> runs = {c.options};
  for (const std::string& engine : EngineNames()) {
    runs.push_back(c.options);
    runs.back().push_back("--engine=" + engine);
  }
  for (std::vector<std::string>& run : runs) {
    run.push_back("p.hex");
    SCOPED_TRACE(testing::PrintToString(run));
    const ProcessResult r = Tool(HEXDELTA_TRACE, run, c.input);
    EXPECT_EQ(r.status, plain.status);
    EXPECT_EQ(r.out, plain.out);
    EXPECT_EQ(r.err, plain.err);
  }
}

// The inner writing loop makes 200 laps for each outer one, so its 16,384th comes in the 82nd
// outer lap of 200, leaving plenty of run for compiled code. The growing program starts at cell 36
// of a tape that ends at 63 and passes that end on its sixth lap, at 36 + 6 * 5 = 66. The 30,000
// lines of the echo likewise exceed 16,384 laps, so its input ends under compiled code.
INSTANTIATE_TEST_SUITE_P(
    Table, TraceOnEveryEngine,
    testing::Values(
        EngineCase{"Halts", kWritingLoops, {"--summary"}, "", 0},
        EngineCase{"CapInsideTheLoops", kWritingLoops, {"--summary", "--max-steps", "700003"},
                   "", 4},
        EngineCase{"WindowLateInTheRun",
                   kWritingLoops,
                   {"--from", "700001", "--to", "700040", "--watch", "36,37,38"},
                   "",
                   0},
        EngineCase{"CapInAWindow", kWritingLoops, {"--from", "700001", "--max-steps", "700010"},
                   "", 4},
        // Position 36 is the inner loop's ":".
        EngineCase{"BreakpointLateInTheRun",
                   kWritingLoops,
                   {"--summary", "--break", "36", "--from", "700000"},
                   "",
                   7},
        EngineCase{"BreakpointThenWindow",
                   kWritingLoops,
                   {"--break", "36", "--from", "650000", "--to", "650020"},
                   "",
                   7},
        EngineCase{"TapeGrows", kGrowingTape, {"--summary", "--max-steps", "600000"}, "", 4},
        EngineCase{"InputEndsAtARead", kEcho, {"--summary"}, ManyLines(30000), 5},
        EngineCase{"InputEndsInAWindow",
                   kEcho,
                   {"--from", "300000"},
                   ManyLines(30000),
                   5},
        EngineCase{"InputLeftUnread", kEcho, {"--summary", "--max-steps", "250001"},
                   ManyLines(30000), 4}),
    [](const auto& p) { return std::string(p.param.name); });

// An unknown name, an empty attached value and a missing value all get the same answer. The
// expected text names native in every build, also in one where EngineNames leaves it out.
TEST_F(ScratchFolder, TheTracerRefusesAnEngineItDoesNotKnow) {
  Put("p.hex", "2050f0");
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--engine", "fast", "p.hex"},
                                             {"--engine=", "p.hex"},
                                             {"p.hex", "--engine"}}) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const ProcessResult r = Tool(HEXDELTA_TRACE, arguments, "");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "hexdelta-trace: --engine takes plain, blocks or native\n"
              "Try 'hexdelta-trace --help'.\n");
  }
}

}  // namespace
}  // namespace hexdelta
