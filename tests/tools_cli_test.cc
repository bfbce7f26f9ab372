// hexdelta-asm and hexdelta-trace as real processes: arguments, files,
// standard streams and exit statuses.
#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "process.h"
#include "scratch_folder.h"
#include "tools_test_util.h"

namespace hexdelta {
namespace {

// Starts the command-line tools as child processes and checks what a caller sees: the exit status,
// both output streams and the files left behind. A test puts a small source or program in a
// scratch folder and runs a tool on it; assembled output is compared as digits, so notes and
// layout do not matter. Tests that need a full or closed stream build the process request
// themselves. The statuses tell outcomes apart: 0 for success, 1 for a file or source that cannot
// be used, 2 for bad arguments, 4 for the step cap, 5 for input that ran out, 6 for failed program
// output.
class ToolsCli : public ScratchFolder {
 protected:
  ProcessResult Asm(std::vector<std::string> arguments, std::string input = "") {
    return Tool(HEXDELTA_ASM, std::move(arguments), std::move(input));
  }

  ProcessResult Trace(std::vector<std::string> arguments, std::string input = "") {
    return Tool(HEXDELTA_TRACE, std::move(arguments), std::move(input));
  }
};

// A digit's opcode is its distance from the digit before it, the first digit being measured from
// 0. So "+2" (opcode 2 twice) gives 2 and 0, the two "." (opcode 5) give 5 and 0, and halt (opcode
// 15 twice) gives f and 0. The source text also stands in the output, which is why the digits are
// compared apart from it.
TEST_F(ToolsCli, AssemblesAFileToStandardOutput) {
  const std::string source = Put("adds.hda", "+2 . . halt\n");
  const ProcessResult r = Asm({source});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(DigitsOf(r.out), "2050f0");
  EXPECT_NE(r.out.find("+2 . . halt"), std::string::npos) << r.out;
}

// Neither name has a folder, so the source is found, and the output lands where the test looks,
// only if the tool resolves both against its current directory.
TEST_F(ToolsCli, WritesTheOutputFileAndReadsRelativePathsFromHere) {
  Put("adds.hda", "+2 . . halt\n");
  const ProcessResult r = Asm({"adds.hda", "-o", "adds.hex"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(DigitsOf(ReadFile(folder_ / "adds.hex")), "2050f0");
}

// ">" is opcode 1, so the digits go to 1 and back to 0. Opcode 15 can follow only 0 or 15, and
// here the 0 lets both "_" fit as f and 0.
TEST_F(ToolsCli, ReadsStandardInputForADash) {
  const ProcessResult r = Asm({"-"}, "> > _ _");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(DigitsOf(r.out), "10f0");
}

TEST_F(ToolsCli, ReportsErrorsWithFileLineAndColumn) {
  const std::string source = Put("bad.hda", "+ +\n+ _\nend\n");
  const ProcessResult r = Asm({source, "-o", "out.hex"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The message starts with the path exactly as it was given on the command line, so the expected
  // text is built from the same string.
  EXPECT_EQ(r.err, source + ":3:1: 'end' without a 'while' or 'if' before it\n");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out.hex"));
  const ProcessResult choice = Asm({"-"}, "+ +\n+ _\n");
  EXPECT_EQ(choice.status, 1);
  EXPECT_EQ(
      choice.err,
      "<stdin>:2:3: no digit decodes to '_' (opcode 15) here: it needs a previous digit "
      "of 0 or 15, and the code before it can only leave 2, 6\n");
}

// Every write to the full device fails for lack of space. A tool that ignored the result would
// exit with 0 and lose the program. The request is built by hand because Asm has no parameter for
// the kind of standard output.
TEST_F(ToolsCli, AFailedWriteIsAnError) {
  ProcessRequest request;
  request.executable = HEXDELTA_ASM;
  request.arguments = {"-"};
  request.input = "+2 . . halt";
  request.stdoutKind = StdoutKind::kDevFull;
  const ProcessResult r = RunProcess(request);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "hexdelta-asm: cannot write standard output\n");
}

TEST_F(ToolsCli, WritesASourceMapThatReadsBack) {
  Put("two.hda", "+2 .\n\n. halt\n");
  const ProcessResult r = Asm({"two.hda", "-o", "two.hex", "-m", "two.map"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const std::string map = ReadFile(folder_ / "two.map");
  // A search with rfind from index 0 can match only at index 0, so this tests a prefix. The same
  // idiom is used for the other "begins with" checks.
  EXPECT_EQ(map.rfind("hexdelta source map 1\nsource two.hda\n", 0), 0U) << map;
  std::vector<SourceSpan> spans;
  std::string err;
  ASSERT_TRUE(ParseSourceMap(map, &spans, &err)) << err;
  // "+2 ." takes three digits, ". halt" the rest of the program.
  const auto length =
      static_cast<int64_t>(DigitsOf(ReadFile(folder_ / "two.hex")).size());
  ASSERT_EQ(spans.size(), 2U) << map;
  EXPECT_EQ(spans[0].firstPosition, 0);
  EXPECT_EQ(spans[0].lastPosition, 2);
  EXPECT_EQ(spans[0].line, 1);
  EXPECT_EQ(spans[1].firstPosition, 3);
  EXPECT_EQ(spans[1].lastPosition, length - 1);
  EXPECT_EQ(spans[1].line, 3);
}

// "+ _" cannot be assembled, since "+" leaves 2 and opcode 15 needs 0 or 15 before it. The map
// must not be created then, or it would describe a program that does not exist. The second source
// is a good one, so only the map's path can fail.
TEST_F(ToolsCli, WritesNoSourceMapWhenAssemblyFails) {
  const ProcessResult r = Asm({"-", "-m", "bad.map"}, "+ _");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "bad.map"));
  const ProcessResult unwritable = Asm({"-", "-m", "/nonexistent/x.map"}, "+ halt");
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(
      unwritable.err,
      "hexdelta-asm: cannot create /nonexistent/x.map: No such file or directory\n");
}

// Both results read "< > > +" on the first lap. Without the option the last digit is 2, so on the
// next lap the first digit 0 would decode as |0 - 2| = 2, a "+". With it the last digit is 0, and
// |0 - 0| = 0 is "<" again.
TEST_F(ToolsCli, EveryLapOption) {
  EXPECT_EQ(DigitsOf(Asm({"-"}, "< > > +").out), "0102");
  EXPECT_EQ(DigitsOf(Asm({"--every-lap", "-"}, "< > > +").out), "0120");
}

TEST_F(ToolsCli, DisassemblesAProgram) {
  const std::string program = Put("p.hex", "/ a note / 27e0f0\n");
  const ProcessResult r = Asm({"-d", program});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto rows = Fields(r.out);
  // One header row and six digits. The note yields no row, so positions count digits from 0 and
  // not characters of the file.
  ASSERT_EQ(rows.size(), 7U) << r.out;
  EXPECT_EQ(rows[0], (std::vector<std::string>{"position", "digit", "opcode", "symbol"}));
  // Straight-line order: e after 7 is "[", 0 after e is "]".
  const std::vector<std::vector<std::string>> expected = {
      {"0", "2", "2", "+"},    {"1", "7", "5", "."},  {"2", "e", "7", "["},
      {"3", "0", "14", "#14"}, {"4", "f", "15", "_"}, {"5", "0", "15", "_"}};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rows[i + 1], expected[i]);
}

// The name becomes the end of the test's name, so it must be unique in its table and hold only
// letters, digits and underscores.
struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  const char* err;  // a part of standard error
};

class AsmUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(AsmUsage, FailsWithOneClearMessage) {
  ProcessRequest request;
  request.executable = HEXDELTA_ASM;
  request.arguments = GetParam().arguments;
  const ProcessResult r = RunProcess(request);
  EXPECT_EQ(r.status, GetParam().status);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(GetParam().err), std::string::npos) << r.err;
}

// The inputs "a" and "b" are never created. The rows with status 2 therefore also show that the
// arguments are checked before any file is opened: otherwise the message would be about a missing
// file.
INSTANTIATE_TEST_SUITE_P(
    Table, AsmUsage,
    testing::Values(
        UsageCase{"NoInput", {}, 2, "hexdelta-asm: no input file"},
        UsageCase{"UnknownOption", {"-x", "a"}, 2, "unknown option '-x'"},
        UsageCase{"OutputWithoutName", {"a", "-o"}, 2, "-o needs a file name"},
        UsageCase{"MapWithoutName", {"a", "-m"}, 2, "-m needs a file name"},
        UsageCase{"MapOfADisassembly", {"-d", "a", "-m", "b"}, 2, "not of -d"},
        UsageCase{"TwoInputs", {"a", "b"}, 2, "only one input"},
        UsageCase{"MissingFile",
                  {"/nonexistent/a.hda"},
                  1,
                  "hexdelta-asm: cannot open /nonexistent/a.hda: No such file"},
        UsageCase{"UnwritableOutput",
                  {"-d", "-", "-o", "/nonexistent/x"},
                  1,
                  "hexdelta-asm: cannot create /nonexistent/x"}),
    [](const auto& p) { return std::string(p.param.name); });

struct InfoCase {
  const char* executable;
  const char* option;
  const char* start;
};

class HelpAndVersion : public testing::TestWithParam<InfoCase> {};

TEST_P(HelpAndVersion, GoToStandardOutputWithStatusZero) {
  ProcessRequest request;
  request.executable = GetParam().executable;
  request.arguments = {GetParam().option};
  const ProcessResult r = RunProcess(request);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind(GetParam().start, 0), 0U) << r.out;
}

// The version rows rely on HEXDELTA_VERSION being a string literal, which the compiler joins with
// its neighbours. The newline at the end matters: without it, a printed version that merely begins
// with the expected one would pass.
INSTANTIATE_TEST_SUITE_P(
    Table, HelpAndVersion,
    testing::Values(
        InfoCase{HEXDELTA_ASM, "--help", "Usage: hexdelta-asm"},
        InfoCase{HEXDELTA_ASM, "--version", "hexdelta-asm " HEXDELTA_VERSION "\n"},
        InfoCase{HEXDELTA_TRACE, "--help", "Usage: hexdelta-trace"},
        InfoCase{HEXDELTA_TRACE, "--version", "hexdelta-trace " HEXDELTA_VERSION "\n"},
        InfoCase{HEXDELTA_RUN, "--help", "Usage: hexdelta-run"},
        InfoCase{HEXDELTA_RUN, "--version", "hexdelta-run " HEXDELTA_VERSION "\n"}));

// Each row shows the state after its step: the first "+" already has cell 1. The halt column
// counts the opcodes 15 met in a row, and the run ends when it reaches 2. The output "22" is the
// value 2 written twice in decimal, with nothing between.
TEST_F(ToolsCli, TracesEachStepToStandardErrorAndOutputToStandardOutput) {
  Put("adds.hex", "2050f0");
  const ProcessResult r = Trace({"adds.hex"});  // relative to the current directory
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "22");  // no announcement, no closing prompt
  const auto rows = Fields(r.err);
  const std::vector<std::vector<std::string>> expected = {
      {"step", "pos", "nib", "op", "sym", "dp", "cell", "dir", "skip", "halt", "stack"},
      {"1", "0", "2", "2", "+", "36", "1", "1", "0", "0", "0"},
      {"2", "1", "0", "2", "+", "36", "2", "1", "0", "0", "0"},
      {"3", "2", "5", "5", ".", "36", "2", "1", "0", "0", "0"},
      {"4", "3", "0", "5", ".", "36", "2", "1", "0", "0", "0"},
      {"5", "4", "f", "15", "_", "36", "2", "1", "0", "1", "0"},
      {"6", "5", "0", "15", "_", "36", "2", "1", "0", "2", "0"}};
  EXPECT_EQ(rows, expected) << r.err;
}

TEST_F(ToolsCli, WritesTheTraceToAFile) {
  Put("adds.hex", "2050f0");
  const ProcessResult r = Trace({"--output", "trace.txt", "adds.hex"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "22");
  EXPECT_EQ(Fields(ReadFile(folder_ / "trace.txt")).size(), 7U);
}

// The single digit f is opcode 15 on the first step. From then on f is measured against itself,
// which is opcode 0, so the second halt mark in a row never comes.
TEST_F(ToolsCli, StepCapStopsARunThatDoesNotHalt) {
  Put("forever.hex", "f");
  const ProcessResult r = Trace({"--max-steps", "5", "forever.hex"});
  EXPECT_EQ(r.status, 4);
  const std::string message =
      "hexdelta-trace: stopped after 5 steps (--max-steps): the program did not halt\n";
  ASSERT_GE(r.err.size(), message.size());
  EXPECT_EQ(r.err.substr(r.err.size() - message.size()), message);
  EXPECT_EQ(Fields(r.err).size(), 1U + 5U + 1U);  // header, steps, message
}

// Six digits take seven steps because "]" jumps back to position 3, just after the "[". The digit
// there was "]" when reached from e (|0 - 14| = 14), but reached from itself it is opcode 0, "<".
// That step moves the data pointer from 36 to 35 and leads on to the two halt marks.
TEST_F(ToolsCli, CountsGiveTotalsOnly) {
  Put("jump.hex", "27e0f0");
  const ProcessResult r = Trace({"--counts", "jump.hex"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1");
  EXPECT_EQ(r.err,
            "steps: 7 (halted)\n"
            "executed: 0'<'=1 2'+'=1 5'.'=1 7'['=1 14']'=1 15'_'=2\n"
            "skipped: 0\n"
            "data pointer span: 35 to 36\n"
            "tape span: 0 to 63\n"
            "deepest loop stack: 1\n");
}

TEST_F(ToolsCli, ReadsInputAsTheInterpreterDoes) {
  // "," then "." (|9 - 4| = 5), stopped before the wrap reads again.
  Put("echo.hex", "49");
  // "$41" is hexadecimal for 65. The blanks before the number and the words after it do not change
  // the value, and the cap of two steps is what gives status 4.
  const ProcessResult r = Trace({"--max-steps", "2", "echo.hex"}, "  $41 and more\n");
  EXPECT_EQ(r.out, "65");
  EXPECT_EQ(r.status, 4);
}

TEST_F(ToolsCli, EndOfInputKeepsTheTraceSoFar) {
  Put("read.hex", "4");  // "," at once
  const ProcessResult r = Trace({"read.hex"}, "");
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Fields(r.err)[0][0], "step");  // the header was out before the read
  EXPECT_NE(r.err.find(
                "hexdelta-trace: the input ended while the program was reading a line\n"),
            std::string::npos)
      << r.err;
}

// The program f0 halts after two steps, so an option accepted by mistake would show as status 0
// and not as a hang. Bad arguments give 2, while a file that cannot be loaded or created gives 1.
TEST_F(ToolsCli, TraceUsageErrors) {
  Put("p.hex", "f0");
  EXPECT_EQ(Trace({"--max-steps", "0", "p.hex"}).status, 2);
  EXPECT_EQ(Trace({"--max-steps", "x1", "p.hex"}).status, 2);
  EXPECT_EQ(Trace({"--max-steps"}).status, 2);
  EXPECT_EQ(Trace({"--bogus", "p.hex"}).status, 2);
  EXPECT_EQ(Trace({}).status, 2);
  const ProcessResult missing = Trace({"missing.hex"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "hexdelta-trace: cannot load missing.hex\n");
  const ProcessResult noFile = Trace({"--output", "/nonexistent/t", "p.hex"});
  EXPECT_EQ(noFile.status, 1);
  EXPECT_NE(noFile.err.find("cannot create /nonexistent/t"), std::string::npos);
}

// The loop takes 1 from the second cell and adds 1 to the first until the second is 0, so 19 and
// 23 give 42. The program reads two lines only; the empty third one is not for it.
TEST_F(ToolsCli, AssembledProgramRunsInTheInterpreter) {
  Put("sum.hda", ", > , while < + > - end < . halt\n");
  ASSERT_EQ(Asm({"sum.hda", "-o", "sum.hex"}).status, 0);
  ProcessRequest request;
  request.executable = HEXDELTA_EXECUTABLE;
  request.arguments = {(folder_ / "sum.hex").string()};
  request.input = "19\n23\n\n";
  const ProcessResult r = RunProcess(request);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Transcript((folder_ / "sum.hex").string(), "42"));
}

// A tool started without a standard stream: the files it opens later must
// not take that stream's place (the --input as standard input, the trace
// file as standard output).
struct ClosedStreamCase {
  const char* name;
  const char* executable;
  std::vector<std::string> arguments;
  StdinKind stdinKind;
  StdoutKind stdoutKind;
  int status;
  const char* out;
  const char* err;
  const char* traceStart;  // what trace.txt begins with; null: no trace file
};

// The scratch folder brings the test base class, so the parameter comes from WithParamInterface:
// TestWithParam would add a second copy of that base.
class ClosedStream : public ScratchFolder,
                     public testing::WithParamInterface<ClosedStreamCase> {};

// Opening a file returns the lowest free descriptor. With standard input closed, the first file
// opened would get 0, and with only standard output closed it would get 1, so reads or writes
// meant for the stream would reach that file.
TEST_P(ClosedStream, TakesNoFileInItsPlace) {
  const ClosedStreamCase& c = GetParam();
  Put("p.hex", "499acf0f");  // reads a line, writes it, halts
  Put("in.txt", "9\n");
  Put("w.hex", "2050f0");  // writes 22, halts
  ProcessRequest request;
  request.executable = c.executable;
  request.arguments = c.arguments;
  request.workingDirectory = folder_.string();
  request.stdinKind = c.stdinKind;
  request.stdoutKind = c.stdoutKind;
  const ProcessResult r = RunProcess(request);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  if (c.traceStart != nullptr) {
    EXPECT_EQ(ReadFile(folder_ / "trace.txt").rfind(c.traceStart, 0), 0U);
  }
}

// In the tracer's row the program's 22 has nowhere to go, hence status 6. Had the trace file
// become descriptor 1, the 22 would have gone into it and the run would have seemed to succeed.
INSTANTIATE_TEST_SUITE_P(
    Table, ClosedStream,
    testing::Values(
        ClosedStreamCase{"RunnerInputWithoutStandardInput", HEXDELTA_RUN,
                         {"p.hex", "--input", "in.txt"}, StdinKind::kClosed,
                         StdoutKind::kCapture, 0, "9", "", nullptr},
        ClosedStreamCase{"TracerTraceWithoutStandardOutput", HEXDELTA_TRACE,
                         {"w.hex", "--output", "trace.txt"},
                         StdinKind::kFile, StdoutKind::kClosed, 6, "",
                         "hexdelta-trace: standard output could not be written\n",
                         "    step "}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace hexdelta
