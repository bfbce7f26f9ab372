// hexdelta-run as a real process: what it writes, where it reads, and how
// each way a run can end shows in its exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "process.h"
#include "scratch_folder.h"
#include "tools_test_util.h"

namespace hexdelta {
namespace {

// Tests put their files in the scratch folder and name them by bare file name, which resolves
// because the tools run with that folder as their working directory.
class Runner : public ScratchFolder {
 protected:
  ProcessResult Run(std::vector<std::string> arguments, std::string input = "") {
    return Tool(HEXDELTA_RUN, std::move(arguments), std::move(input));
  }

  // The assembled digits of an assembler source.
  std::string Assembled(const std::string& source) {
    // With "-" the assembler takes its source from standard input. The check is an EXPECT because
    // an ASSERT cannot be used in a function that returns a value; after a failed assembly the
    // test goes on with whatever was written.
    const ProcessResult r = Tool(HEXDELTA_ASM, {"-"}, source);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
};

// The line of `text` that starts with `prefix`, or "" when none does.
std::string LineStarting(const std::string& text, const std::string& prefix) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    // On a last line without "\n", end is npos and the count is huge; substr cuts it down to what
    // is left of the text.
    std::string line = text.substr(at, end - at);
    // Searching backwards from position 0 can match only at the start of the line, so a prefix
    // found further in does not count.
    if (line.rfind(prefix, 0) == 0) return line;
    // Without this exit, npos + 1 would wrap to 0 and the search would start over for ever.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return "";
}

// An instruction is the difference between neighbouring digits, starting from 0: 2, 2, 5, 5, 15,
// 15 here. That is "+" twice, "." twice and two halt marks, so the cell reaches 2 and is written
// two times as "22".
TEST_F(Runner, RunsARelativePathWithoutTheInterpretersFrame) {
  Put("adds.hex", "2050f0");
  const ProcessResult r = Run({"adds.hex"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "22");
  EXPECT_EQ(r.err, "");
}

TEST_F(Runner, WritesExactlyTheInterpretersProgramOutput) {
  // Numbers, codes past 127 (two bytes each) and a read line in between.
  const std::string program =
      Put("mixed.hex", Assembled("+200 : . > , . : +100 : < . halt\n"));
  const std::string input = "  $2F and more\r\n";
  ProcessRequest interpreter;
  interpreter.executable = HEXDELTA_EXECUTABLE;
  interpreter.arguments = {program};
  interpreter.input = input + "\n";
  const ProcessResult expected = RunProcess(interpreter);
  // A failed reference run would make the comparison below meaningless, so the test stops here.
  ASSERT_EQ(expected.status, 0) << expected.err;
  const ProcessResult r = Run({program}, input);
  EXPECT_EQ(r.status, 0) << r.err;
  // The interpreter's output is compared whole, so the runner's bare output first goes through
  // Transcript together with the program path that both runs were given.
  EXPECT_EQ(Transcript(program, r.out), expected.out);
}

// The program text takes up standard input, so "," has to get its line from the --input file. The
// answer 20 is 19 + 1, which shows that the number came from there.
TEST_F(Runner, ReadsTheProgramFromStandardInputAndItsLinesFromAFile) {
  Put("numbers.txt", "19\n");
  const ProcessResult r = Run({"-", "--input", "numbers.txt"}, Assembled(", + . halt\n"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "20");
}

TEST_F(Runner, LeavesTheRestOfTheInputForTheNextReader) {
  Put("once.hex", Assembled(", . halt\n"));
  const ProcessResult r = Run({"once.hex"}, "7\nREST\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "7");
  // "7\n" is two bytes. A runner that read ahead would leave the offset further on, and a process
  // sharing this input would miss part of "REST".
  EXPECT_EQ(r.inputOffset, 2);
}

// A cap of exactly the steps the program takes lets it halt: the run is
// over before the cap would stop it. One step fewer stops it.
TEST_F(Runner, ACapOfExactlyTheStepsToTheHaltIsNoStop) {
  Put("p.hex", Assembled("+ . halt\n"));
  const ProcessResult counted = Run({"p.hex", "--stats"});
  ASSERT_EQ(counted.status, 0) << counted.err;
  const std::string line = LineStarting(counted.err, "steps: ");
  ASSERT_NE(line, "") << counted.err;
  const uint64_t steps = std::stoull(line.substr(7));
  const ProcessResult exact = Run({"p.hex", "--max-steps", std::to_string(steps)});
  EXPECT_EQ(exact.status, 0) << exact.err;
  EXPECT_EQ(exact.out, "1");
  EXPECT_EQ(exact.err, "");
  const ProcessResult fewer = Run({"p.hex", "--max-steps", std::to_string(steps - 1)});
  EXPECT_EQ(fewer.status, 4) << fewer.err;
  EXPECT_EQ(fewer.err, "hexdelta-run: stopped after " + std::to_string(steps - 1) +
                           " steps (--max-steps): the program did not halt\n");
}

// One way for a run to end. The options follow the program name on the command line, and
// stdoutKind picks what standard output is connected to, so that failing writes can be tested too.
struct EndingCase {
  const char* name;
  const char* program;  // assembler source
  std::vector<std::string> options;
  const char* input;
  StdoutKind stdoutKind;
  int status;
  const char* out;
  const char* err;  // the whole of standard error
};

// Runner already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class RunEndings : public Runner, public testing::WithParamInterface<EndingCase> {};

TEST_P(RunEndings, HaveTheirOwnStatusAndOneLine) {
  const EndingCase& c = GetParam();
  Put("p.hex", Assembled(c.program));
  // The request is built by hand because Run has no way to choose the kind of standard output.
  ProcessRequest request;
  request.executable = HEXDELTA_RUN;
  request.arguments = c.options;
  // The program goes in front of the options: {"--max-steps", "50"} becomes "p.hex --max-steps
  // 50".
  request.arguments.insert(request.arguments.begin(), "p.hex");
  request.input = c.input;
  request.stdoutKind = c.stdoutKind;
  request.workingDirectory = folder_.string();
  const ProcessResult r = RunProcess(request);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunEndings,
    testing::Values(
        EndingCase{"Halted", "+ . halt\n", {}, "", StdoutKind::kCapture, 0, "1", ""},
        EndingCase{"StepCap",
                   "+ . while end\n",
                   {"--max-steps", "50"},
                   "",
                   StdoutKind::kCapture,
                   4,
                   "1",
                   "hexdelta-run: stopped after 50 steps (--max-steps): the program did "
                   "not halt\n"},
        EndingCase{
            "EndOfInput",
            "+ . , . halt\n",
            {},
            "",
            StdoutKind::kCapture,
            5,
            "1",
            "hexdelta-run: the input ended while the program was reading a line\n"},
        EndingCase{
            "EndOfInputInsideALine",
            ", . halt\n",
            {},
            "12",
            StdoutKind::kCapture,
            5,
            "",
            "hexdelta-run: the input ended while the program was reading a line\n"},
        EndingCase{"FailedWrite",
                   "+ . halt\n",
                   {},
                   "",
                   StdoutKind::kDevFull,
                   6,
                   "",
                   "hexdelta-run: standard output could not be written\n"},
        EndingCase{"ReaderGone",
                   "+ . halt\n",
                   {},
                   "",
                   StdoutKind::kReaderGone,
                   6,
                   "",
                   "hexdelta-run: standard output could not be written\n"},
        EndingCase{"MostStepsACountHolds",
                   "+ . halt\n",
                   {"--max-steps", "18446744073709551615"},
                   "",
                   StdoutKind::kCapture,
                   0,
                   "1",
                   ""},
        EndingCase{"InputIsAFolder",
                   "+ . , halt\n",
                   {"--input", "."},
                   "",
                   StdoutKind::kCapture,
                   1,
                   "",
                   "hexdelta-run: cannot open .: Is a directory\n"},
        EndingCase{"InputFileMissing",
                   "+ . halt\n",
                   {"--input", "none.txt"},
                   "",
                   StdoutKind::kCapture,
                   1,
                   "",
                   "hexdelta-run: cannot open none.txt: No such file or directory\n"}),
    [](const auto& p) { return std::string(p.param.name); });

struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  const char* err;  // the first line of standard error
};

// Takes its parameter through WithParamInterface for the same reason as RunEndings.
class RunUsage : public Runner, public testing::WithParamInterface<UsageCase> {};

TEST_P(RunUsage, FailsWithOneClearMessage) {
  // "f0" halts after two steps and writes nothing, so a bad option that was wrongly accepted would
  // show as status 0 and not as a test that hangs.
  Put("p.hex", "f0");
  const ProcessResult r = Run(GetParam().arguments);
  EXPECT_EQ(r.status, GetParam().status);
  EXPECT_EQ(r.out, "");
  // Only the first line is compared, so text after it may change freely. Without a "\n", find
  // gives npos and the whole of standard error is taken.
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunUsage,
    testing::Values(
        UsageCase{"NoProgram", {}, 2, "hexdelta-run: no program file"},
        UsageCase{"TwoPrograms",
                  {"p.hex", "q.hex"},
                  2,
                  "hexdelta-run: only one program, please"},
        UsageCase{"UnknownOption",
                  {"p.hex", "--fast"},
                  2,
                  "hexdelta-run: unknown option '--fast'"},
        UsageCase{"ZeroSteps",
                  {"p.hex", "--max-steps", "0"},
                  2,
                  "hexdelta-run: --max-steps needs a whole number above 0"},
        UsageCase{"StepsNotANumber",
                  {"p.hex", "--max-steps", "1e9"},
                  2,
                  "hexdelta-run: --max-steps needs a whole number above 0"},
        UsageCase{"StepsPastTheCount",
                  {"p.hex", "--max-steps", "18446744073709551616"},
                  2,
                  "hexdelta-run: --max-steps needs a whole number above 0"},
        UsageCase{"AddressPastTheRange",
                  {"p.hex", "--tape", "0:9223372036854775808"},
                  2,
                  "hexdelta-run: --tape takes an address A, or a range A:B of addresses with "
                  "A <= B"},
        UsageCase{"FlagWithAValue",
                  {"p.hex", "--stats=yes"},
                  2,
                  "hexdelta-run: --stats takes no value"},
        UsageCase{"UnknownOptionWithAValue",
                  {"p.hex", "--fast=1"},
                  2,
                  "hexdelta-run: unknown option '--fast=1'"},
        UsageCase{"EmptyAttachedSteps",
                  {"p.hex", "--max-steps="},
                  2,
                  "hexdelta-run: --max-steps needs a whole number above 0"},
        UsageCase{"EmptyAttachedInput",
                  {"--input=", "p.hex"},
                  2,
                  "hexdelta-run: --input needs a file name"},
        UsageCase{"AttachedTapeNotAnAddress",
                  {"p.hex", "--tape=x"},
                  2,
                  "hexdelta-run: --tape takes an address A, or a range A:B of addresses with "
                  "A <= B"},
        UsageCase{"InputWithoutName",
                  {"p.hex", "--input"},
                  2,
                  "hexdelta-run: --input needs a file name"},
        UsageCase{"BackwardRange",
                  {"p.hex", "--tape", "9:3"},
                  2,
                  "hexdelta-run: --tape takes an address A, or a range A:B of addresses with "
                  "A <= B"},
        UsageCase{"UnknownEngine",
                  {"p.hex", "--engine", "fast"},
                  2,
                  "hexdelta-run: --engine takes plain, blocks or native"},
        UsageCase{"EngineWithoutName",
                  {"p.hex", "--engine"},
                  2,
                  "hexdelta-run: --engine takes plain, blocks or native"},
        UsageCase{
            "MissingProgram", {"none.hex"}, 1, "hexdelta-run: cannot load none.hex"},
        UsageCase{"ProgramIsAFolder", {"."}, 1, "hexdelta-run: cannot load ."}),
    [](const auto& p) { return std::string(p.param.name); });

// "279" writes "1"; "b986532d" then touches three new cells to the right on
// every lap back to its start, until the tape outgrows the memory limit.
TEST_F(Runner, RunningOutOfMemoryKeepsTheOutputSoFar) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a memory limit cannot be set under AddressSanitizer";
#endif
  // After "+" and ".", the lap is "+ + > + > + >" and then "{", which goes back 8 from position 10
  // to 2, after which the run moves on to "b" at 3. That "b" differs by 2 both from the 9 before
  // it and from the "d" the jump comes from, so it is "+" on the first lap and on later ones.
  // Changing either digit would break the loop.
  Put("grows.hex", "279b986532d");
  for (const char* tool : {HEXDELTA_RUN, HEXDELTA_TRACE}) {
    SCOPED_TRACE(tool);
    ProcessRequest request;
    request.executable = tool;
    request.arguments = {"--summary", "grows.hex"};
    // Each tool is asked for its report by its own option, and even so standard error must hold
    // nothing but the one message.
    if (tool == std::string(HEXDELTA_RUN)) request.arguments = {"grows.hex", "--stats"};
    request.workingDirectory = folder_.string();
    // 128 MiB, or 134217728 bytes, which the growing tape has to exceed.
    request.memoryLimitBytes = long{128} << 20;
    const ProcessResult r = RunProcess(request);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "1");
    // The message starts with the tool's file name, the part after the last "/". For a path
    // without one, npos + 1 is 0 and the whole name is used.
    EXPECT_EQ(r.err, std::string(tool).substr(std::string(tool).rfind('/') + 1) +
                         ": out of memory\n");
  }
}

// Three laps add 2 each to the second cell, which gives the 6. The pointer starts at 36 and ends
// one cell to the right, at 37.
TEST_F(Runner, StatsCountWhatThePlainLoopCounts) {
  const std::string source = "+3 while > +2 < - end > . halt\n";
  Put("p.hex", Assembled(source));
  // The expected step count comes from running the same digits through the reference, so it stays
  // right if the assembler lays the program out differently.
  const ProgramRun reference = RunProgramText(Assembled(source), "");
  const ProcessResult r = Run({"p.hex", "--stats"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "6");
  EXPECT_EQ(LineStarting(r.err, "ended: "), "ended: halted");
  EXPECT_EQ(LineStarting(r.err, "steps: "), "steps: " + std::to_string(reference.steps));
  EXPECT_EQ(LineStarting(r.err, "tape span: "), "tape span: 0 to 63 (64 cells)");
  EXPECT_EQ(LineStarting(r.err, "data pointer: "), "data pointer: 37");
  EXPECT_EQ(LineStarting(r.err, "loop stack at the end: "), "loop stack at the end: 0");
  // Timings differ from run to run, so these two lines only have to be there.
  EXPECT_NE(LineStarting(r.err, "steps per second: "), "") << r.err;
  EXPECT_NE(LineStarting(r.err, "seconds: "), "") << r.err;
}

// Loops that write, which no fold takes, run long enough for their blocks to
// be compiled.
TEST_F(Runner, EveryEngineDoesTheSameAndStatsSayWhichRan) {
  const std::string source = "+100 while > +200 while > + : < - end < - end halt\n";
  const std::string input;
  Put("p.hex", Assembled(source));
  const ProgramRun reference = RunProgramText(Assembled(source), input);
  ASSERT_TRUE(reference.halted);
  for (const std::string& engine : EngineNames()) {
    SCOPED_TRACE(engine);
    const ProcessResult r = Run({"p.hex", "--engine", engine, "--stats"}, input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, reference.output);
    EXPECT_EQ(LineStarting(r.err, "steps: "), "steps: " + std::to_string(reference.steps));
    EXPECT_EQ(LineStarting(r.err, "engine: "), "engine: " + engine);
    const std::string chains = LineStarting(r.err, "chains compiled: ");
    if (engine == "native") {
      EXPECT_NE(chains.substr(0, 19), "chains compiled: 0 ") << r.err;
      EXPECT_NE(chains, "") << r.err;
    } else {
      EXPECT_EQ(chains, "") << r.err;
    }
  }
}

// The input ends at a read long after the blocks that read were compiled:
// every engine writes all it wrote before, and ends the same way.
TEST_F(Runner, EveryEngineEndsAlikeWhenTheInputEndsAtARead) {
  Put("p.hex", Assembled("+1 while , . end halt\n"));
  std::string input;
  for (int i = 0; i < 30000; ++i) input += "1\n";
  for (const std::string& engine : EngineNames()) {
    SCOPED_TRACE(engine);
    const ProcessResult r = Run({"p.hex", "--engine", engine}, input);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, std::string(30000, '1'));
    EXPECT_EQ(r.err, "hexdelta-run: the input ended while the program was reading a line\n");
  }
}

TEST_F(Runner, StatsGiveTheDeepestLoopStack) {
  // Folded loops, loops run block by block and a loop left open at the halt.
  const struct {
    const char* source;
    // The second and third cases differ only by a "." in the loop, as do the fourth and fifth, and
    // the depth must not depend on it. The last case halts inside three open loops, so all three
    // positions are still on the stack.
    const char* deepest;
    const char* atEnd;
  } kCases[] = {
      {"+2 . halt\n", "0", "0"},
      {"+3 while - end halt\n", "1", "0"},
      {"+3 while . - end halt\n", "1", "0"},
      {"+2 while > +3 while > + < - end < - end halt\n", "2", "0"},
      {"+2 while > +3 while > + . < - end < - end halt\n", "2", "0"},
      {"+1 while > +1 while > +1 while halt end end end\n", "3", "3"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.source);
    Put("p.hex", Assembled(c.source));
    const ProcessResult r = Run({"p.hex", "--stats"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(LineStarting(r.err, "deepest loop stack: "),
              std::string("deepest loop stack: ") + c.deepest);
    EXPECT_EQ(LineStarting(r.err, "loop stack at the end: "),
              std::string("loop stack at the end: ") + c.atEnd);
  }
}

// No input is passed, so the first "," already fails. The statistics and the tape must still be
// reported along with status 5.
TEST_F(Runner, StatsAlsoWhenTheInputEnds) {
  Put("p.hex", Assembled(", halt\n"));
  const ProcessResult r = Run({"p.hex", "--stats", "--tape"});
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(LineStarting(r.err, "ended: "),
            "ended: the input ended while the program was reading a line");
  EXPECT_NE(LineStarting(r.err, "steps: "), "") << r.err;
  EXPECT_NE(LineStarting(r.err, "tape: "), "") << r.err;
}

TEST_F(Runner, TapeShowsTheCellsAroundThePointerOrARange) {
  Put("p.hex", Assembled("+5 > +7 halt\n"));
  const ProcessResult near = Run({"p.hex", "--tape"});
  EXPECT_EQ(near.status, 0) << near.err;
  // Without a range, 48 cells are shown: 24 below the pointer and 23 above it, so 37 gives 13 to
  // 60.
  EXPECT_EQ(LineStarting(near.err, "cells "), "cells 13 to 60, data pointer 37 (*)");
  EXPECT_NE(near.err.find("   5    7*"), std::string::npos) << near.err;
  // The value starts with "-" but has to be taken as the range, not as another option.
  const ProcessResult range = Run({"p.hex", "--tape", "-20:100"});
  EXPECT_EQ(range.status, 0) << range.err;
  // Rows hold 16 cells counted from the start of the range, and neighbouring rows of zeros are
  // merged. The rows at -20, -4 and 12 make 48 cells up to 27. The row at 28 has the 5 in cell 36
  // and the 7 in cell 37. The rest, from 44 to 100, is 57 cells.
  EXPECT_EQ(range.err,
            "cells -20 to 100, data pointer 37 (*)\n"
            "       -20: 48 cells of 0, to 27\n"
            "        28:   0    0    0    0    0    0    0    0    5    7*   0    0"
            "    0    0    0    0\n"
            "        44: 57 cells of 0, to 100\n");
}

// Ranges that touch the lowest or the highest address: each row and fold
// ends at the range's end, with no address past it.
TEST_F(Runner, TapeRangesReachTheEndsOfTheAddresses) {
  Put("p.hex", Assembled("+5 halt\n"));
  const struct {
    const char* range;
    const char* err;
  } kCases[] = {
      {"9223372036854775807:9223372036854775807",
       "cells 9223372036854775807 to 9223372036854775807, data pointer 36 (*)\n"
       "9223372036854775807:   0\n"},
      {"9223372036854775790:9223372036854775807",
       "cells 9223372036854775790 to 9223372036854775807, data pointer 36 (*)\n"
       "9223372036854775790:   0    0    0    0    0    0    0    0    0    0    0    0"
       "    0    0    0    0\n"
       "9223372036854775806:   0    0\n"},
      {"-9223372036854775808:-9223372036854775808",
       "cells -9223372036854775808 to -9223372036854775808, data pointer 36 (*)\n"
       "-9223372036854775808:   0\n"},
      {"-9223372036854775808:9223372036854775807",
       "cells -9223372036854775808 to 9223372036854775807, data pointer 36 (*)\n"
       "-9223372036854775808: 9223372036854775840 cells of 0, to 31\n"
       "        32:   0    0    0    0    5*   0    0    0    0    0    0    0    0    0"
       "    0    0\n"
       "        48: 9223372036854775760 cells of 0, to 9223372036854775807\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.range);
    const ProcessResult r = Run({"p.hex", "--tape", c.range});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.err);
  }
}

// The lines of --stats that hold no time, which differs from run to run.
std::string WithoutTimes(const std::string& text) {
  std::string kept;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    if (line.rfind("seconds: ", 0) != 0 && line.rfind("steps per second: ", 0) != 0) {
      kept += line + "\n";
    }
    at = end + 1;
  }
  return kept;
}

// Each form gives what the first form of its group gives: values attached
// with "=", options after the program, and --tape with one address.
TEST_F(Runner, OptionsTakeTheirValuesInEveryForm) {
  Put("p.hex", Assembled("+5 > , . halt\n"));
  Put("in.txt", "7\n");
  const std::vector<std::vector<std::vector<std::string>>> kGroups = {
      {{"--tape", "32:47", "--input", "in.txt", "p.hex"},
       {"p.hex", "--tape", "32:47", "--input", "in.txt"},
       {"--tape=32:47", "--input=in.txt", "p.hex"},
       {"p.hex", "--input=in.txt", "--tape=32:47"}},
      {{"--max-steps", "2", "p.hex"}, {"p.hex", "--max-steps=2"}},
      {{"p.hex", "--stats", "--input", "in.txt"}, {"p.hex", "--input=in.txt", "--stats"}},
      {{"p.hex", "--input", "in.txt", "--tape", "16:63"},
       {"p.hex", "--input", "in.txt", "--tape", "40"},
       {"p.hex", "--input", "in.txt", "--tape=40"}},
      {{"p.hex", "--input", "in.txt", "--tape", "-30:17"},
       {"p.hex", "--input", "in.txt", "--tape", "-6"}},
      // rows moved to fit at the ends of the addresses
      {{"p.hex", "--input", "in.txt", "--tape", "9223372036854775760:9223372036854775807"},
       {"p.hex", "--input", "in.txt", "--tape", "9223372036854775807"}},
      {{"p.hex", "--input", "in.txt", "--tape", "-9223372036854775808:-9223372036854775761"},
       {"p.hex", "--input", "in.txt", "--tape", "-9223372036854775808"}},
  };
  for (const auto& group : kGroups) {
    const ProcessResult first = Run(group[0]);
    EXPECT_NE(first.status, 2) << first.err;
    for (const auto& arguments : group) {
      SCOPED_TRACE(testing::PrintToString(arguments));
      const ProcessResult r = Run(arguments);
      EXPECT_EQ(r.status, first.status);
      EXPECT_EQ(r.out, first.out);
      EXPECT_EQ(WithoutTimes(r.err), WithoutTimes(first.err));
    }
  }
}

// "-" after --tape is still the program read from standard input.
TEST_F(Runner, TapeLeavesAProgramOnStandardInputAlone) {
  const ProcessResult r = Run({"--tape", "-"}, Assembled("+5 halt\n"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(LineStarting(r.err, "cells "), "cells 12 to 59, data pointer 36 (*)");
}

}  // namespace
}  // namespace hexdelta
