// hexdelta-asm's errors and warnings as a process, byte for byte: one line
// for each cause, at the place to fix, with a note where it helps.
#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "process.h"
#include "scratch_folder.h"
#include "tools_test_util.h"

namespace hexdelta {
namespace {

struct DiagnosticCase {
  const char* name;
  const char* source;
  int status;
  const char* err;
};

class AsmDiagnostics : public ScratchFolder,
                       public testing::WithParamInterface<DiagnosticCase> {};

TEST_P(AsmDiagnostics, AreExactlyTheseLines) {
  const ProcessResult r = Tool(HEXDELTA_ASM, {"-"}, GetParam().source);
  EXPECT_EQ(r.status, GetParam().status);
  EXPECT_EQ(r.err, GetParam().err);
  EXPECT_EQ(r.out.empty(), GetParam().status != 0);
}

// A loop that ends one cell off, then a second loop that is right.
constexpr char kLoopEndsOneCellOff[] =
    "cell a 0\ncell b 1\nset 3\nwhile\n  at b +\n  at a -\n  at b\nend\n"
    "at a\nwhile\n  at b -\n  at a -\nend\nhalt\n";
// Collatz steps with two mistakes: a misspelt cell, and a loop that ends on
// the cell before the one it began on.
constexpr char kCollatzTwoMistakes[] =
    "cell n 0\ncell steps 1\ncell t 2\ncell odd 3\n"
    "at n ,\n"
    "while\n"
    "  at steps +\n"
    "  at n\n"
    "  while - at odd + at n\n"
    "    if at odd - end\n"
    "  end\n"
    "  at odd\n"
    "  if keep t\n"
    "    at n +3\n"
    "  end\n"
    "  at setps +\n"
    "end\n"
    "at steps .\nhalt\n";

// A loop that loses track of the pointer, then a loop that ends a cell off.
constexpr char kLostTrackThenLoopOff[] =
    "cell a 0\ncell b 1\n, while > end\nat a\nwhile\n  at b -\n  at a -\n  at b\nend\nhalt\n";

INSTANTIATE_TEST_SUITE_P(
    Table, AsmDiagnostics,
    testing::Values(
        DiagnosticCase{"LoopEndingElsewhere", kLoopEndsOneCellOff, 1,
                       "<stdin>:8:1: the loop's turns start in different places: at 'end' "
                       "the data pointer is 1 cell right of where 'while' found it, so 'at "
                       "b' at 5:3 cannot find its cell\n"
                       "<stdin>:4:1: note: the loop begins here\n"},
        DiagnosticCase{"TwoMistakesTwoErrors", kCollatzTwoMistakes, 1,
                       "<stdin>:16:3: no cell named 'setps' is declared before this "
                       "(declare it with 'cell setps OFFSET'); did you mean 'steps'?\n"
                       "<stdin>:17:1: the loop's turns start in different places: at 'end' "
                       "the data pointer is 1 cell right of where 'while' found it, so 'at "
                       "steps' at 7:3 cannot find its cell\n"
                       "<stdin>:6:1: note: the loop begins here\n"},
        // After a failed "at" the pointer is on the cell it names, so the
        // loop's own mistake is told, with its count.
        // Cells named after the track was lost keep their places.
        DiagnosticCase{"CellsNamedAfterTheLossStayWhereTheyAre",
                       "cell a 0\n, while > end\ncell z 0\nat a\nat z +\nwhile - at a end\n"
                       "halt\n",
                       1,
                       "<stdin>:4:1: cannot find 'a' from here: the assembler lost track of "
                       "the data pointer at 2:3, a loop that does not bring it back to "
                       "where it began\n"},
        DiagnosticCase{"ACellNamedAfterARawDigit", "cell a 0\n=1\ncell b 0\nat a\nat b\nhalt\n",
                       1,
                       "<stdin>:4:1: cannot find 'a' from here: the assembler lost track of "
                       "the data pointer at 2:1, a raw jump, bracket, reversal or digit\n"},
        DiagnosticCase{"AnAtWhereTrackIsLostThenALoopOff", kLostTrackThenLoopOff, 1,
                       "<stdin>:4:1: cannot find 'a' from here: the assembler lost track of "
                       "the data pointer at 3:3, a loop that does not bring it back to "
                       "where it began\n"
                       "<stdin>:9:1: the loop's turns start in different places: at 'end' "
                       "the data pointer is 1 cell right of where 'while' found it, so 'at "
                       "b' at 6:3 cannot find its cell\n"
                       "<stdin>:5:1: note: the loop begins here\n"},
        DiagnosticCase{"MisspeltWhile", "whlie\n+\nend\nhalt\n", 1,
                       "<stdin>:1:1: unknown word 'whlie'; did you mean 'while'?\n"},
        DiagnosticCase{"MisspeltPrint", "pirnt \"Hi\"\nhalt\n", 1,
                       "<stdin>:1:1: unknown word 'pirnt'; did you mean 'print'?\n"},
        DiagnosticCase{"MisspeltMacro", "macro twice x\nend\ntwcie a b\nhalt\n", 1,
                       "<stdin>:3:1: unknown word 'twcie'; did you mean 'twice'?\n"},
        DiagnosticCase{"NothingClose", "frobnicate\nhalt\n", 1,
                       "<stdin>:1:1: unknown word 'frobnicate'\n"},
        DiagnosticCase{"UnclosedText", "print \"Hi\nhalt\n", 1,
                       "<stdin>:1:7: the text has no closing '\"' on its line\n"},
        DiagnosticCase{"BadEscapeThenMore", "print \"a\\qb\" +\nhalt\n", 1,
                       "<stdin>:1:9: unknown escape in a text: use \\n, \\t, \\\", \\\\ or "
                       "\\xHH\n"},
        DiagnosticCase{"EveryUseAfterLostTrackIsOneCause",
                       "cell a 0\n, while > end\nat a +\nat a -\nat a\nhalt\n", 1,
                       "<stdin>:3:1: cannot find 'a' from here: the assembler lost track of "
                       "the data pointer at 2:3, a loop that does not bring it back to "
                       "where it began\n"},
        DiagnosticCase{"AnUnknownCellOnce", "at nowhere +\nat nowhere -\nhalt\n", 1,
                       "<stdin>:1:1: no cell named 'nowhere' is declared before this "
                       "(declare it with 'cell nowhere OFFSET')\n"},
        DiagnosticCase{"NoHalt", "+ :\n", 0,
                       "<stdin>:1:3: warning: the program has no 'halt', so the run goes "
                       "round it for ever\n"},
        DiagnosticCase{"HaltOnlyInAMacroNeverCalled", "macro stop\n halt\nend\n+ :\n", 0,
                       "<stdin>:4:3: warning: the program has no 'halt', so the run goes "
                       "round it for ever\n"},
        DiagnosticCase{"RawHaltMarksCount", "< _ _\n", 0, ""},
        DiagnosticCase{"LoopNeverChangesItsCell",
                       "cell a 0\ncell b 1\nat a +\nwhile\n  at b +\n  at a\nend\nhalt\n", 0,
                       "<stdin>:4:1: warning: the loop's body never changes the cell it "
                       "tests, so once it runs it never ends\n"},
        DiagnosticCase{"UnpartneredRawBrackets", "+ [ > ] ]\n[\nhalt\n", 0,
                       "<stdin>:1:9: warning: this closing bracket has no opening one "
                       "before it in its block, so it jumps back to where an outer one "
                       "opened, or to the start\n"
                       "<stdin>:2:1: warning: this opening bracket has no closing one after "
                       "it in its block, so on 0 the run skips all that follows it\n"},
        // The run may end in such a loop, which is then no endless one.
        DiagnosticCase{"ALoopThatHalts", "+ while halt end\n", 0, ""},
        DiagnosticCase{"ALoopThatHaltsDeeper", "+ while > if halt end < end\n", 0, ""},
        DiagnosticCase{"AlternateBracketsPair", "+ #13 > #14\nhalt\n", 0, ""},
        // Raw digits and "@" are judged by what the chosen digits decode to.
        DiagnosticCase{"ADigitThatOpens", "+ =9 > halt\n", 0,
                       "<stdin>:1:3: warning: the digit '9' decodes here as an opening "
                       "bracket, which has no closing one after it in its block, so on 0 "
                       "the run skips all that follows it\n"},
        DiagnosticCase{"ADigitThatCloses", "+ =a halt\n", 0,
                       "<stdin>:1:3: warning: the digit 'a' decodes here as a closing "
                       "bracket, which has no opening one before it in its block, so it "
                       "jumps back to where an outer one opened, or to the start\n"},
        DiagnosticCase{"ADigitPairsWithASymbol", "+ =9 > ]\nhalt\n", 0, ""},
        DiagnosticCase{"ADigitThatDecodesToNoBracket", "+ =7 halt\n", 0, ""},
        DiagnosticCase{"ReversedRolesUnpartnered", "+ @ [ > ] halt\n", 0,
                       "<stdin>:1:5: warning: after an '@' this bracket is a closing one, "
                       "which has no opening one before it in its block, so it jumps back "
                       "to where an outer one opened, or to the start\n"
                       "<stdin>:1:9: warning: after an '@' this bracket is an opening one, "
                       "which has no closing one after it in its block, so on 0 the run "
                       "skips all that follows it\n"},
        DiagnosticCase{"ReversedRolesPair", "+ @ ] > [ halt\n", 0, ""},
        // A loop's own brackets bound a block: raw ones pair only inside it.
        DiagnosticCase{"BracketsAcrossALoopsEnd", "+ while [ - end ] halt\n", 0,
                       "<stdin>:1:9: warning: this opening bracket has no closing one after "
                       "it in its block, so on 0 the run skips all that follows it\n"
                       "<stdin>:1:17: warning: this closing bracket has no opening one "
                       "before it in its block, so it jumps back to where an outer one "
                       "opened, or to the start\n"},
        DiagnosticCase{"BracketsAroundALoop", "+ [ while - end ] halt\n", 0, ""},
        DiagnosticCase{"AMacrosBracketOnceForEveryCall", "macro m\n  [ >\nend\n+\nm\nm\nhalt\n",
                       0,
                       "<stdin>:2:3: warning: this opening bracket has no closing one after "
                       "it in its block, so on 0 the run skips all that follows it\n"
                       "<stdin>:5:1: note: in the macro 'm' called here\n"},
        DiagnosticCase{"WarningsWaitForTheErrors", "+ [\n?\n", 1,
                       "<stdin>:2:1: unexpected '?'\n"},
        // The missing halt is told at the end of the program, after the loop.
        DiagnosticCase{"WarningsInLineOrder", "+ while : end\n", 0,
                       "<stdin>:1:3: warning: the loop's body never changes the cell it "
                       "tests, so once it runs it never ends\n"
                       "<stdin>:1:11: warning: the program has no 'halt', so the run goes "
                       "round it for ever\n"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ScratchFolder, WerrorMakesAWarningFailAndWritesNothing) {
  const ProcessResult warned = Tool(HEXDELTA_ASM, {"--werror", "-o", "p.hex", "-"}, "+ :\n");
  EXPECT_EQ(warned.status, 1);
  EXPECT_NE(warned.err.find("warning: the program has no 'halt'"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "p.hex"));
  const ProcessResult clean =
      Tool(HEXDELTA_ASM, {"--werror", "-o", "p.hex", "-"}, "+ : halt\n");
  EXPECT_EQ(clean.status, 0) << clean.err;
  EXPECT_TRUE(std::filesystem::exists(folder_ / "p.hex"));
}

std::string Repeated(const std::string& text, size_t times) {
  std::string all;
  for (size_t i = 0; i < times; ++i) all += text;
  return all;
}

struct DepthCase {
  const char* name;
  const char* open;   // one level, as written before the innermost body
  const char* close;  // and after it
};

class NestingDepth : public ScratchFolder, public testing::WithParamInterface<DepthCase> {
 protected:
  std::string Nested(size_t levels) {
    return "cell x 0\ncell f 1\ncell t 2\nat x +\n" + Repeated(GetParam().open, levels) +
           "-\n" + Repeated(GetParam().close, levels) + "at x . halt\n";
  }
};

// One level more than the tool takes is refused in one line, with nothing on
// standard output.
TEST_P(NestingDepth, PastTheLimitIsOneLine) {
  const ProcessResult r = Tool(HEXDELTA_ASM, {"-"}, Nested(kToolMaxDepth + 1));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "<stdin>:5:" +
                       std::to_string(1 + kToolMaxDepth * std::string(GetParam().open).size()) +
                       ": loops nest too deep (at most 100000)\n");
}

// A run of many levels takes time that grows with their square (each closing
// bracket goes back to its opening one, which then skips the body), so the
// run is of 1,000.
TEST_P(NestingDepth, NestedLevelsRun) {
  const ProcessResult r = Tool(HEXDELTA_ASM, {"-o", "nested.hex", "-"}, Nested(1000));
  ASSERT_EQ(r.status, 0) << r.err;
  const ProcessResult run = Tool(HEXDELTA_RUN, {"nested.hex"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "0");
}

INSTANTIATE_TEST_SUITE_P(Table, NestingDepth,
                         testing::Values(DepthCase{"While", "while ", "end "},
                                         DepthCase{"If", "if ", "end "},
                                         DepthCase{"IfElse", "if ", "else f end "},
                                         DepthCase{"IfKeep", "if keep t ", "end "}),
                         [](const auto& p) { return std::string(p.param.name); });

// 100,000 levels of "while" and of "if" assemble. (The other forms take a
// few times the memory a level, which the sanitizer builds multiply again.)
TEST_F(ScratchFolder, HundredThousandLevelsAssemble) {
  for (const std::string level : {"while ", "if "}) {
    const std::string source =
        "+ " + Repeated(level, kToolMaxDepth) + "- " + Repeated("end ", kToolMaxDepth) + "halt\n";
    const ProcessResult r = Tool(HEXDELTA_ASM, {"-o", "deep.hex", "-"}, source);
    EXPECT_EQ(r.status, 0) << level;
    EXPECT_EQ(r.err, "") << level;
    EXPECT_GT(DigitsOf(ReadFile(folder_ / "deep.hex")).size(), 10 * kToolMaxDepth) << level;
  }
}

}  // namespace
}  // namespace hexdelta
