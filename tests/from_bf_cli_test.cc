// hexdelta-asm --from-bf as a real process, and its output run by hexdelta.
#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "process.h"
#include "scratch_folder.h"
#include "tools_test_util.h"

namespace hexdelta {
namespace {

// The translator as a process, in a folder of its own.
using FromBfCli = ScratchFolder;

TEST_F(FromBfCli, TranslatesAFileThatTheInterpreterRuns) {
  // Reads bytes as lines of their values and writes each one back one higher.
  WriteFile(folder_ / "next.b", "echo one higher\n,[+.,]  until a 0\n");
  const ProcessResult made =
      Tool(HEXDELTA_ASM, {"--from-bf", "next.b", "-o", "next.hex"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out, "");
  const std::string program = (folder_ / "next.hex").string();
  const ProcessResult ran = Tool(HEXDELTA_EXECUTABLE, {program}, "71\n104\n0\n\n");
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, Transcript(program, "Hi"));
}

TEST_F(FromBfCli, ReadsStandardInputAndWritesStandardOutputForADash) {
  const ProcessResult piped = Tool(HEXDELTA_ASM, {"--from-bf", "-"}, "+++[->++<]>.");
  ASSERT_EQ(piped.status, 0) << piped.err;
  WriteFile(folder_ / "six.b", "+++[->++<]>.");
  const ProcessResult named = Tool(HEXDELTA_ASM, {"--from-bf", "six.b", "-o", "-"});
  ASSERT_EQ(named.status, 0) << named.err;
  // Only the digits are compared, so the two listings may differ in their surrounding text.
  EXPECT_EQ(DigitsOf(piped.out), DigitsOf(named.out));
  // The loop runs three times and adds 2 to the second cell on each lap, leaving 6 there.
  EXPECT_EQ(RunProgramText(piped.out, "").output, "\x06");
}

TEST_F(FromBfCli, UnbalancedBracketsSayFileLineAndColumn) {
  WriteFile(folder_ / "bad.b", "+[\n-]]\n");
  const ProcessResult r = Tool(HEXDELTA_ASM, {"--from-bf", "bad.b", "-o", "bad.hex"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "bad.b:2:3: ']' without a '[' before it\n");
  // A failed translation must not leave an output file behind.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "bad.hex"));
  const ProcessResult open = Tool(HEXDELTA_ASM, {"--from-bf", "-"}, "[");
  EXPECT_EQ(open.status, 1);
  EXPECT_EQ(open.err, "<stdin>:1:1: '[' is never closed\n");
}

TEST_F(FromBfCli, TranslatesAHundredThousandNestedLoops) {
  constexpr size_t kDepth = 100000;
  const std::string source =
      std::string(kDepth, '[') + std::string(kDepth, ']') + "+++++++[>+++++++<-]>.";
  const ProcessResult made =
      Tool(HEXDELTA_ASM, {"--from-bf", "-", "-o", "deep.hex"}, source);
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.err, "");
  // The cell is 0, so the run skips the whole nest: every bracket must find
  // its partner for the "1" after it to come out.
  const ProcessResult ran = Tool(HEXDELTA_RUN, {"deep.hex"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "1");
}

// Nesting has no limit but memory: past it, one line and the out-of-memory
// status, and no file.
TEST_F(FromBfCli, NestingBeyondMemoryIsOneLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a memory limit cannot be set under AddressSanitizer";
#endif
  constexpr size_t kDepth = 200000;
  WriteFile(folder_ / "deep.b", std::string(kDepth, '[') + std::string(kDepth, ']'));
  ProcessRequest request;
  request.executable = HEXDELTA_ASM;
  request.arguments = {"--from-bf", "deep.b", "-o", "deep.hex"};
  request.workingDirectory = folder_.string();
  request.memoryLimitBytes = long{256} << 20;
  const ProcessResult r = RunProcess(request);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "hexdelta-asm: out of memory\n");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "deep.hex"));
}

TEST_F(FromBfCli, RefusesOptionsThatDoNotApply) {
  for (const char* other : {"-d", "--every-lap"}) {
    const ProcessResult r = Tool(HEXDELTA_ASM, {"--from-bf", other, "-"}, "+");
    // Status 2 marks a wrong command line, while errors in the source text give status 1.
    EXPECT_EQ(r.status, 2) << other;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("--from-bf goes with neither -d nor --every-lap"),
              std::string::npos)
        << r.err;
  }
}

TEST_F(FromBfCli, HelpNamesTheOption) {
  const ProcessResult r = Tool(HEXDELTA_ASM, {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--from-bf"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(128 to 255 as two bytes of UTF-8)"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace hexdelta
