// hexdelta-asm on input made to hurt it: a file that is not text, a flood of
// mistakes, and outputs named over the input or over each other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "process.h"
#include "scratch_folder.h"

namespace hexdelta {
namespace {

// Gives the assembler bad bytes, a flood of mistakes and clashing output names, and compares its
// exit status and messages exactly. Mistakes in the source end with status 1, refused arguments
// with 2, and both leave standard output empty. The overwrite cases share one parameterized test,
// which writes the same source for each.
TEST_F(ScratchFolder, ANulByteIsOneLine) {
  const ProcessResult r = Tool(HEXDELTA_ASM, {"-"}, std::string("+ halt\n+\xff\0\x01\x02 +\n", 13));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "<stdin>:2:3: a NUL byte: this is not assembly text\n");
}

// 250 unknown words with no NUL among them: the first 100 are shown, then
// one line counts the rest.
TEST_F(ScratchFolder, PastAHundredMessagesTheRestAreCounted) {
  std::string source;
  for (int i = 0; i < 250; ++i) source += "\x01\n";
  source += "halt\n";
  const ProcessResult r = Tool(HEXDELTA_ASM, {"-"}, source);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  std::string expected;
  for (int line = 1; line <= 100; ++line) {
    expected += "<stdin>:" + std::to_string(line) + ":1: unexpected byte 0x01\n";
  }
  expected += "hexdelta-asm: 150 more errors and warnings not shown\n";
  EXPECT_EQ(r.err, expected);
}

struct OverwriteCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* err;
};

class AsmOutputOver : public ScratchFolder,
                      public testing::WithParamInterface<OverwriteCase> {};

TEST_P(AsmOutputOver, IsRefusedAndTheSourceKept) {
  // This source has no mistake, so the refusal can come only from the arguments.
  const std::string source = "+ : halt\n";
  Put("p.hda", source);
  const ProcessResult r = Tool(HEXDELTA_ASM, GetParam().arguments);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, GetParam().err);
  EXPECT_EQ(ReadFile(folder_ / "p.hda"), source);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "same.txt"));
}

// The "./" spellings show that files are compared, not the text of the arguments. In the last case
// neither path exists yet.
INSTANTIATE_TEST_SUITE_P(
    Table, AsmOutputOver,
    testing::Values(
        OverwriteCase{"OutputOverTheSource",
                      {"p.hda", "-o", "./p.hda"},
                      "hexdelta-asm: -o ./p.hda is the input file, which the output would "
                      "overwrite\n"},
        OverwriteCase{"MapOverTheSource",
                      {"p.hda", "-m", "p.hda"},
                      "hexdelta-asm: -m p.hda is the input file, which the map would "
                      "overwrite\n"},
        OverwriteCase{"OutputAndMapInOneFile",
                      {"p.hda", "-o", "same.txt", "-m", "./same.txt"},
                      "hexdelta-asm: -o same.txt and -m ./same.txt are one file, which "
                      "cannot hold both\n"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace hexdelta
