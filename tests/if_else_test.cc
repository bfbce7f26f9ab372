// "if ... else F ... end" and "if keep T ... end": which body runs for each
// value, what the tested cell and the scratch cell hold afterwards, and the
// mistakes in writing them.
#include <gtest/gtest.h>

#include "tools_test_util.h"

namespace hexdelta {
namespace {

struct RunCase {
  const char* name;
  const char* source;
  const char* input;
  const char* output;
};

class IfForms : public testing::TestWithParam<RunCase> {};

TEST_P(IfForms, RunTheRightBodyAndLeaveTheCells) {
  std::string program;
  std::vector<AsmDiagnostic> errors;
  ASSERT_TRUE(Assemble(GetParam().source, {}, &program, &errors)) << ErrorsText(errors);
  const ProgramRun run = RunProgramText(program, GetParam().input);
  EXPECT_TRUE(run.halted);
  EXPECT_EQ(run.output, GetParam().output);
}

// Every program writes which body ran, then the tested cell and the scratch
// cell as numbers.
constexpr char kElse[] =
    "cell x 0\ncell f 1\ncell out 2\n"
    "at x ,\n"
    "if\n  at out print \"then \"\nelse f\n  at out print \"else \"\nend\n"
    "at x . at f .\nhalt\n";
constexpr char kKeep[] =
    "cell x 0\ncell t 1\ncell out 2\n"
    "at x ,\n"
    "if keep t\n  at out print \"then \"\nend\n"
    "at x . at t .\nhalt\n";
// The scratch cell to the left, and bodies that change the tested cell.
constexpr char kKeepLeft[] =
    "cell t 0\ncell x 3\n"
    "at x ,\n"
    "if keep t\n  +2\nend\n"
    "at x . at t .\nhalt\n";
// An else inside a loop: counts down, saying which numbers are odd.
constexpr char kElseInALoop[] =
    "cell n 0\ncell odd 1\ncell f 2\ncell out 3\n"
    "at n ,\n"
    "while\n"
    "  at odd\n"
    "  if\n    at out print \"e\"\n  else f\n    at odd + at out print \"o\"\n  end\n"
    "  at n -\n"
    "end\n"
    "halt\n";
// Nested: the inner forms inside both ways of the outer one.
constexpr char kNested[] =
    "cell a 0\ncell b 1\ncell f 2\ncell g 3\ncell t 4\ncell out 5\n"
    "at a , at b ,\n"
    "at a\n"
    "if\n"
    "  at b if keep t at out print \"ab \" end\n"
    "else f\n"
    "  at b if at out print \"b \" else g at out print \"none \" end\n"
    "end\n"
    "at b .\nhalt\n";

INSTANTIATE_TEST_SUITE_P(
    Table, IfForms,
    testing::Values(RunCase{"ElseOnZero", kElse, "0\n", "else 00"},
                    RunCase{"ThenOnNotZero", kElse, "5\n", "then 00"},
                    RunCase{"ThenOn255", kElse, "255\n", "then 00"},
                    RunCase{"KeepSkipsZero", kKeep, "0\n", "00"},
                    RunCase{"KeepKeepsTheValue", kKeep, "7\n", "then 70"},
                    RunCase{"KeepKeeps255", kKeep, "255\n", "then 2550"},
                    RunCase{"KeepWithTheScratchToTheLeft", kKeepLeft, "9\n", "110"},
                    RunCase{"KeepBodySeesTheValue", kKeepLeft, "0\n", "00"},
                    RunCase{"ElseInALoop", kElseInALoop, "5\n", "oeoeo"},
                    RunCase{"NestedBothSet", kNested, "1\n2\n", "ab 2"},
                    RunCase{"NestedOnlyB", kNested, "0\n3\n", "b 0"},
                    RunCase{"NestedNeither", kNested, "0\n0\n", "none 0"},
                    RunCase{"NestedOnlyA", kNested, "4\n0\n", "0"}),
    [](const auto& p) { return std::string(p.param.name); });

struct ReportCase {
  const char* name;
  const char* source;
  const char* report;  // the first line
};

class IfFormMistake : public testing::TestWithParam<ReportCase> {};

TEST_P(IfFormMistake, IsReportedOnce) {
  std::string program;
  std::vector<AsmDiagnostic> errors;
  EXPECT_FALSE(Assemble(GetParam().source, {}, &program, &errors));
  EXPECT_EQ(ErrorsText(errors), GetParam().report);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IfFormMistake,
    testing::Values(
        ReportCase{"ElseWithoutIf", "cell f 1\nelse f\n",
                   "2:1: 'else' without an 'if' before it\n"},
        ReportCase{"ElseInAWhile", "cell f 1\n+ while else f end\n",
                   "2:9: 'else' without an 'if' before it\n"},
        ReportCase{"SecondElse", "cell f 1\n+ if else f else f end\n",
                   "2:13: a second 'else' for one 'if'\n"},
        ReportCase{"ElseAfterKeep", "cell f 1\n+ if keep f else f end\n",
                   "2:13: 'if keep' takes no 'else'\n"},
        ReportCase{"ElseWithoutScratch", "+ if else\nend\n",
                   "1:6: 'else' needs a scratch cell that holds 0, as in 'else flag'\n"},
        ReportCase{"KeepWithoutScratch", "+ if keep\nend\n",
                   "1:3: 'keep' needs a scratch cell that holds 0, as in 'keep flag'\n"},
        ReportCase{"ScratchIsTheTestedCell", "cell x 0\nat x + if keep x end\n",
                   "2:8: the scratch cell 'x' is the cell that 'if' tests\n"},
        ReportCase{"ScratchUnknown", "+ if else flag end\n",
                   "1:6: no cell named 'flag' is declared before this (declare it with "
                   "'cell flag OFFSET')\n"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace hexdelta
