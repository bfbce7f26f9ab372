// Macros: what an expansion assembles to, the cells it keeps to itself, and
// one report for each mistake, at the line to fix.
#include <gtest/gtest.h>

#include "tools_test_util.h"

namespace hexdelta {
namespace {

// EXPECT_TRUE and not ASSERT_TRUE, because gtest's ASSERT macros need a function that returns
// void. After a failure the test therefore goes on and compares the digits of whatever was left in
// `program`; the source and its errors are in the failure message.
std::string Digits(const std::string& source) {
  std::string program;
  std::vector<AsmDiagnostic> errors;
  EXPECT_TRUE(Assemble(source, {}, &program, &errors)) << source << "\n"
                                                      << ErrorsText(errors);
  return DigitsOf(program);
}

// The counterpart of Digits for sources that must fail. It joins the diagnostics in the order the
// assembler gave them into one text, so that a single comparison checks their number, order,
// positions and wording.
std::string Reports(const std::string& source) {
  std::string program;
  std::vector<AsmDiagnostic> errors;
  EXPECT_FALSE(Assemble(source, {}, &program, &errors)) << source;
  // A failed assembly must hand out no digits, not even those of the lines before the mistake.
  EXPECT_EQ(program, "");
  std::string text;
  for (const AsmDiagnostic& e : errors) {
    // An error has no severity word, a note has: "2:2: unexpected '?'" against "5:2: note: in the
    // macro 'a' called here".
    text += std::to_string(e.line) + ":" + std::to_string(e.column) + ": " +
            (e.severity == AsmSeverity::kNote ? "note: " : "") + e.message + "\n";
  }
  return text;
}

// `name` becomes part of the gtest name, so it must be unique in its table and hold letters,
// digits or underscores.
struct SameCase {
  const char* name;
  const char* withMacros;
  const char* written;  // the same program without them
};

class Expansion : public testing::TestWithParam<SameCase> {};

// Both texts go through Digits, so a case also fails when either of them does not assemble, and no
// digits need to be spelled out in the table.
TEST_P(Expansion, AssemblesAsTheTextItStandsFor) {
  EXPECT_EQ(Digits(GetParam().withMacros), Digits(GetParam().written));
}

// A count that comes from an argument may be zero or negative, unlike one written out: with "+n"
// in the body, "add -4" stands for "-4" and "add 0" for nothing, whereas a literal "+0" is a
// mistake in the table further down. An "end" in a text or comment does not close the body, and
// the ends of "while" and "if" close those blocks first. DefinitionMakesNoDigits has a macro that
// is defined but not called.
INSTANTIATE_TEST_SUITE_P(
    Table, Expansion,
    testing::Values(
        SameCase{"CellArgument",
                 "macro inc x\n at x +\nend\ncell a 2\ninc a\nat a :\nhalt\n",
                 "cell a 2\nat a +\nat a :\nhalt\n"},
        SameCase{"NumberArgumentAsACount", "macro add n\n +n >n\nend\nadd 3\n: halt\n",
                 "+3 >3 : halt\n"},
        SameCase{"NegativeNumberSubtracts", "macro add n\n +n\nend\n+9 add -4\n: halt\n",
                 "+9 -4 : halt\n"},
        SameCase{"ZeroAddsNothing", "macro add n\n +n\nend\n+9 add 0\n: halt\n",
                 "+9 : halt\n"},
        SameCase{"NumberArgumentToSetAndOffset",
                 "macro put c v\n cell c v\n at c\n set v\nend\nput q 3\n: halt\n",
                 "cell q 3\nat q\nset 3\n: halt\n"},
        SameCase{"TextArgument", "macro say t\n print t\nend\nsay \"Hi\\n\"\nhalt\n",
                 "print \"Hi\\n\"\nhalt\n"},
        SameCase{"MacrosCallMacros",
                 "macro one x\n at x +\nend\nmacro two x y\n one x\n one y\nend\n"
                 "cell a 0\ncell b 1\ntwo a b\n: halt\n",
                 "cell a 0\ncell b 1\nat a +\nat b +\n: halt\n"},
        SameCase{"ArgumentPassedOn",
                 "macro set2 v\n set v\nend\nmacro twice v\n set2 v\n :\n set2 v\n :\nend\n"
                 "twice 66\nhalt\n",
                 "set 66 : set 66 :\nhalt\n"},
        SameCase{"DefinitionMakesNoDigits", "macro m\n +5 :\nend\nhalt\n", "halt\n"},
        SameCase{"WordsInTextsAndCommentsDoNotEndTheBody",
                 "macro m\n print \"end\" ; while end\nend\nm\nhalt\n",
                 "print \"end\"\nhalt\n"},
        SameCase{"BlocksInTheBody",
                 "macro clearall x\n at x while - end if + end\nend\n"
                 "cell a 0\nset 7\nclearall a\nhalt\n",
                 "cell a 0\nset 7\nat a while - end if + end\nhalt\n"},
        SameCase{"CallTakesTheRestOfItsLineOnly",
                 "macro m x\n at x +\nend\ncell a 0\nm a ; a comment\n: halt\n",
                 "cell a 0\nat a +\n: halt\n"}),
    [](const auto& p) { return std::string(p.param.name); });

// Each expansion's own "cell t" is another cell from the caller's "t" and
// from every other expansion's.
TEST(MacroCells, AreLocalToEachExpansion) {
  // Three cells are named t here: the caller's and one for each of the two bumps. The caller's is
  // raised by 65 and prints "A"; s gets 1 from each bump and then 64, which makes 66, "B". If the
  // "+5" of the body reached the caller's t, 65 + 5 + 5 = 75 would print "K" instead.
  const std::string source =
      "macro bump x\n"
      "  cell t 1\n"
      "  at t +5\n"
      "  at x +\n"
      "end\n"
      "cell t 0\n"
      "cell s 3\n"
      "at t +65\n"
      "bump s\n"
      "bump s\n"
      "at t :\n"
      "at s +64 :\n"
      "halt\n";
  std::string program;
  std::vector<AsmDiagnostic> errors;
  // ASSERT, since running the program makes sense only once it has assembled.
  ASSERT_TRUE(Assemble(source, {}, &program, &errors)) << ErrorsText(errors);
  const ProgramRun run = RunProgramText(program, "");
  EXPECT_TRUE(run.halted);
  EXPECT_EQ(run.output, "AB");
}

TEST(MacroCells, ShowTheirNameAsWritten) {
  const std::string reports = Reports("macro m\n cell t 0\n =5\n at t\nend\nm\n");
  EXPECT_NE(reports.find("4:2: cannot find 't' from here"), std::string::npos) << reports;
  // The cell belongs to one expansion, but a name with a number added to keep it apart must not
  // show in the message.
  EXPECT_EQ(reports.find("t'1"), std::string::npos) << reports;
}

// `reports` is the whole text that Reports must return, notes included, with a line end after
// each.
struct ReportCase {
  const char* name;
  const char* source;
  const char* reports;
};

class MacroMistake : public testing::TestWithParam<ReportCase> {};

TEST_P(MacroMistake, IsReportedOnceWhereItIsMade) {
  EXPECT_EQ(Reports(GetParam().source), GetParam().reports);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MacroMistake,
    testing::Values(
        ReportCase{"InTheBodyOnceForAllCalls", "macro m\n +0\nend\nm\nm\n",
                   "2:2: a repeat count runs from 1 to 65535\n"
                   "4:1: note: in the macro 'm' called here\n"},
        ReportCase{"InANestedExpansion", "macro a\n ?\nend\nmacro b\n a\nend\nb\n",
                   "2:2: unexpected '?'\n"
                   "5:2: note: in the macro 'a' called here\n"
                   "7:1: note: in the macro 'b' called here\n"},
        ReportCase{"RecursionNamesTheCycle",
                   "macro a\n b\nend\nmacro b\n c\nend\nmacro c\n a\nend\na\n",
                   "8:2: the macro 'a' calls itself: a -> b -> c -> a\n"},
        ReportCase{"SelfCall", "macro a\n a\nend\na\na\n",
                   "2:2: the macro 'a' calls itself: a -> a\n"},
        ReportCase{"ArgumentCount", "macro m x y\n at x at y\nend\nm a\n",
                   "4:1: 'm' takes 2 arguments (x y), not 1\n"
                   "1:1: note: 'm' is defined here\n"},
        ReportCase{"NoArgumentsWanted", "macro m\n +\nend\nm 3\n",
                   "4:1: 'm' takes 0 arguments, not 1\n1:1: note: 'm' is defined here\n"},
        ReportCase{"DefinedTwice", "macro m\nend\nmacro m\nend\n",
                   "3:1: a macro named 'm' is defined already\n"
                   "1:1: note: 'm' is defined here\n"},
        ReportCase{"AWordOfTheLanguage", "macro while\nend\n",
                   "1:1: 'while' is a word of the assembler, not a name for a macro\n"},
        ReportCase{"NoName", "macro\nend\n",
                   "1:1: 'macro' needs a name, as in 'macro add from to'\n"},
        ReportCase{"ParameterTwice", "macro m x x\nend\n",
                   "1:11: the parameter 'x' is named twice\n"},
        ReportCase{"NoEnd", "macro m\n while +\n end\n",
                   "1:1: 'macro' without an 'end'\n"},
        ReportCase{"TextForANumber", "macro m v\n set v\nend\nm \"x\"\n",
                   "2:6: what 'set' takes is a number, and this argument is a text\n"
                   "4:1: note: in the macro 'm' called here\n"},
        ReportCase{"NumberForACell", "macro m c\n at c\nend\nm 4\n",
                   "2:5: the argument for 'c' is not a cell's name\n"
                   "4:1: note: in the macro 'm' called here\n"},
        ReportCase{"BadArgument", "macro m c\nend\nm ?\n",
                   "3:3: a macro's argument is a cell's name, a number or a text in double "
                   "quotes\n"},
        ReportCase{"DefinitionInABody", "macro m\n macro n\n end\nend\nm\n",
                   "2:2: a macro cannot be defined inside another macro\n"
                   "5:1: note: in the macro 'm' called here\n"},
        ReportCase{"IncludeInABody", "macro m\n include \"x\"\nend\nm\n",
                   "2:2: a macro's body cannot include a file\n"
                   "4:1: note: in the macro 'm' called here\n"},
        ReportCase{"LoweringErrorInTheBody", "macro m\n at nowhere\nend\nm\n",
                   "2:2: no cell named 'nowhere' is declared before this (declare it "
                   "with 'cell nowhere OFFSET')\n"
                   "4:1: note: in the macro 'm' called here\n"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace hexdelta
