// Structured loops and the halt idiom, assembled and run with the engine.
#include <gtest/gtest.h>

#include "tools_test_util.h"

namespace hexdelta {
namespace {

struct LoopCase {
  const char* name;
  const char* source;
  const char* input;
  const char* output;
};

class Loops : public testing::TestWithParam<LoopCase> {};

TEST_P(Loops, RunAsWritten) {
  const LoopCase c = GetParam();
  std::string program;
  std::vector<AsmDiagnostic> errors;
  ASSERT_TRUE(Assemble(c.source, {}, &program, &errors)) << ErrorsText(errors);
  const ProgramRun run = RunProgramText(program, c.input);
  EXPECT_TRUE(run.halted) << program;
  EXPECT_EQ(run.output, c.output) << program;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Loops,
    testing::Values(
        LoopCase{"Countdown", ", while . - end halt", "3\n", "321"},
        LoopCase{"CountdownFromOne", ", while . - end halt", "1\n", "1"},
        // A cell of 0 at the test skips the body at once.
        LoopCase{"ZeroIterations", ", while . - end + . halt", "0\n", "1"},
        LoopCase{"AtTheStartOfTheProgram", "while + end + . halt", "", "1"},
        LoopCase{"Product",
                 ", > , < while > while > + >+ << - end >> while << + >> - end "
                 "<<< - end >> . halt",
                 "6\n7\n", "42"},
        LoopCase{"Sum", ", > , while < + > - end < . halt", "19\n23\n", "42"},
        LoopCase{"OneAfterAnother", "+2 while - end +3 while . - end halt", "", "321"},
        LoopCase{"InnerLoopNeverRuns", "+2 while > while . end < - . end halt", "", "10"},
        // 255 turns of the outer loop, each with a full inner one.
        LoopCase{"DeepTurns", "- while > - while - end < - end > . halt", "", "0"},
        LoopCase{"BodyEndsWithHalt", "+2 while - - _ end . halt", "", "0"},
        LoopCase{"ThreeDeep",
                 "+2 while > +2 while > +2 while > + < - end < - end < - end >>> . halt",
                 "", "8"},
        LoopCase{"ReadUntilZero", ", while . , end halt", "4\n5\n0\n", "45"},
        LoopCase{"HaltAfterAnything", "+3 . halt", "", "3"},
        LoopCase{"HaltAfterAHaltMark", "_ halt", "", ""},
        // "." leaves 7 after "+"; padding takes it to a digit "_" can follow.
        LoopCase{"PadBeforeHalt", "+3 . pad _ _", "", "3"},
        LoopCase{"PadWhereNoneIsNeeded", "+ + pad _ _ ", "", ""},
        LoopCase{"LoopRightInsideALoop", "+ while while - end end . halt", "", "0"},
        LoopCase{"LoopRightAfterTheStartOfALoop", "+3 while while . - end end halt", "",
                 "321"},
        LoopCase{"RawDigits", "=2 =7 halt", "", "1"}),
    [](const auto& p) { return std::string(p.param.name); });

// The shape: a, six instructions, T, X with X's digit equal to a's, the
// body, and U with |a - U| = 11, the instruction before the loop being a.
TEST(LoopShape, HasTheDescribedDigits) {
  std::string program;
  std::vector<AsmDiagnostic> errors;
  ASSERT_TRUE(Assemble("+ + while - end", {}, &program, &errors)) << ErrorsText(errors);
  const std::string d = DigitsOf(program);
  ASSERT_GE(d.size(), 12U) << d;
  const size_t a = 1;  // the second "+" leaves the digit the loop comes back to
  const auto value = [&](size_t i) { return std::stoi(d.substr(i, 1), nullptr, 16); };
  EXPECT_EQ(value(a + 8), value(a)) << d;
  const int t = value(a + 7);
  const int opening = std::abs(t - value(a + 6));
  EXPECT_TRUE(opening == 7 || opening == 13) << d;
  const int u = value(d.size() - 1);
  EXPECT_EQ(std::abs(value(a) - u), 11) << d;
  const int closing = std::abs(u - value(d.size() - 2));
  EXPECT_TRUE(closing == 8 || closing == 14) << d;
}

}  // namespace
}  // namespace hexdelta
