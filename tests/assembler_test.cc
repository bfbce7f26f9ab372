// The assembler's choice of digits, its errors, and the round trip through
// the disassembler.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "core/opcodes.h"
#include "tools_test_util.h"

namespace hexdelta {
namespace {

// One table row: `source` must assemble to exactly the hex string in `digits`. `everyLap` is
// passed on as the option of that name, under which the last digit must also let the first one
// decode to the same opcode when the program starts again.
struct DigitCase {
  const char* name;
  const char* source;
  const char* digits;
  bool everyLap;
};

class DigitChoice : public testing::TestWithParam<DigitCase> {};

// Each expected sequence is worked out by hand from |digit - previous| = opcode,
// starting after 0, taking the smaller digit wherever both work.
TEST_P(DigitChoice, PicksDigitsThatDecodeToTheSymbols) {
  const DigitCase c = GetParam();
  std::string program;
  std::vector<AsmDiagnostic> errors;
  AsmOptions options;
  options.everyLap = c.everyLap;
  // The assertion is fatal because after a failure there would be no digits worth comparing; the
  // streamed text then shows the assembler's own reasons.
  ASSERT_TRUE(Assemble(c.source, options, &program, &errors)) << ErrorsText(errors);
  EXPECT_EQ(DigitsOf(program), c.digits);
}

// The function at the end turns `name` into the test's name, so a new row needs a unique one made
// of letters, digits and underscores, as gtest demands. To work out a row, follow the digits from
// 0: in "{ , _ _", 11 gives b, then 4 gives 7 or 15, and only 15 is 15 away from the next digit,
// 0.
INSTANTIATE_TEST_SUITE_P(
    Table, DigitChoice,
    testing::Values(
        // 2 then 0 or 4: only 0 lets "_" follow.
        DigitCase{"HaltNeedsZeroBeforeIt", "+ + _ _", "20f0", false},
        DigitCase{"WorkedExample", "+2 . . _2", "2050f0", false},
        // "," after b can give 7 or f; only f lets "_" follow.
        DigitCase{"LookAheadPicksTheLargerDigit", "{ , _ _", "bf0f", false},
        // Four steps back: 2 0 2 0 is the smallest way to end on 0.
        DigitCase{"LookAheadOverSeveralSteps", "+ + + + _", "2020f", false},
        DigitCase{"RepeatCount", "+3", "202", false},
        DigitCase{"AlternateBrackets", "#14 #13", "e1", false},
        DigitCase{"OpcodeByNumber", "#0 #15 #2", "0fd", false},
        DigitCase{"RawDigit", "=a . ", "a5", false},
        DigitCase{"CommentsAndBlanks", "; a comment + + +\n  +\t; more\n", "2", false},
        // Without the option 0 1 0 2 is smallest; a later lap needs the last
        // digit 0 so that the first 0 decodes as "<" again.
        DigitCase{"NoLapRule", "< > > +", "0102", false},
        DigitCase{"EveryLapChangesTheChoice", "< > > +", "0120", true},
        // First digit 1: the last may be 0 or 2, and 1 0 2 comes before 1 2 0.
        DigitCase{"EveryLapAllowsTwiceTheFirst", "> > +", "102", true}),
    [](const auto& p) { return std::string(p.param.name); });

// `line` and `column` count from 1 and point at the first diagnostic: for "+_" the halt stands at
// 1:2. Since `message` is only searched for, a row can name the telling part of a long message and
// leave out the rest.
struct ErrorCase {
  const char* name;
  const char* source;
  int line;
  int column;
  const char* message;  // a part of the message
  bool everyLap;
};

class Unsatisfiable : public testing::TestWithParam<ErrorCase> {};

TEST_P(Unsatisfiable, SaysWhereAndWhy) {
  const ErrorCase c = GetParam();
  // Starting from a non-empty string lets the check below prove that a failed Assemble empties
  // `program`, rather than leaving old text that a caller could take for a result.
  std::string program = "unchanged";
  std::vector<AsmDiagnostic> errors;
  AsmOptions options;
  options.everyLap = c.everyLap;
  EXPECT_FALSE(Assemble(c.source, options, &program, &errors));
  EXPECT_EQ(program, "");
  // This has to be fatal, since the next lines index errors[0]. Only that first diagnostic is
  // compared here; the OneLinePerMistake table and EveryProblemOfTheTextIsReported compare the
  // complete list.
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0].line, c.line) << ErrorsText(errors);
  EXPECT_EQ(errors[0].column, c.column) << ErrorsText(errors);
  EXPECT_NE(errors[0].message.find(c.message), std::string::npos) << ErrorsText(errors);
}

// Positions must be recounted whenever a source changes. In AtInsideAScanLoop, x lies 2 cells
// right of the start, so "at x" followed by ">" leaves the pointer 3 cells right, as the message
// says. EveryLapParity fails because "+" gives 2 and ">" then gives 1 or 3, while the first digit
// decodes as "+" again only after 0 or 4. In TooLong each item takes 7 characters, so column 106
// is the sixteenth: fifteen runs, 983025 symbols, still fit, and 1048560 do not.
INSTANTIATE_TEST_SUITE_P(
    Table, Unsatisfiable,
    testing::Values(
        ErrorCase{
            "HaltAfterPlus", "+_", 1, 2,
            "needs a previous digit of 0 or 15, and the code before it can only leave 2",
            false},
        // 1, then 0 or 2, then 1 or 3: never 0 or 15.
        ErrorCase{"HaltAfterThreeMoves", ">>>\n _", 2, 2, "can only leave 1, 3", false},
        // ":" leaves 6, and 6 - 10 and 6 + 10 are no digits.
        ErrorCase{
            "JumpAfterWrite", ": }", 1, 3,
            "needs a previous digit of 0 to 5 or 10 to 15, and the code before it can "
            "only leave 6",
            false},
        ErrorCase{"InsideALoopBody", "+ while\n + _ - end halt", 2, 4, "'_' (opcode 15)",
                  false},
        ErrorCase{"EveryLapParity", "+ >", 1, 1, "every lap", true},
        ErrorCase{"UnknownWord", "+ jump", 1, 3, "unknown word 'jump'", false},
        ErrorCase{"StrayCharacter", "+ ?", 1, 3, "unexpected '?'", false},
        ErrorCase{"SlashIsNoSymbol", "\n  /", 2, 3, "unexpected '/'", false},
        ErrorCase{"CountOfZero", "+0", 1, 1, "repeat count", false},
        ErrorCase{"CountTooLarge", "+65536", 1, 1, "repeat count", false},
        ErrorCase{"DetachedCount", "+ 3", 1, 3, "must follow its symbol", false},
        ErrorCase{"OpcodeOutOfRange", "#16", 1, 1, "from 0 to 15", false},
        ErrorCase{"OpcodeMissing", "# 3", 1, 1, "from 0 to 15", false},
        ErrorCase{"RawDigitMissing", "=g", 1, 1, "one hex digit", false},
        ErrorCase{"PrintWithoutText", "print +", 1, 7, "needs a text in double quotes",
                  false},
        ErrorCase{"PrintUnclosed", "+\n print \"ab\n", 2, 8, "no closing", false},
        ErrorCase{"PrintUnknownEscape", "print \"a\\qb\"", 1, 9, "unknown escape", false},
        ErrorCase{"PrintShortHexEscape", "print \"\\x4\"", 1, 8, "unknown escape", false},
        ErrorCase{"PrintNotAscii", "print \"\xc3\xa9\"", 1, 8, "printable ASCII only",
                  false},
        ErrorCase{"EndWithoutWhile", "+ end", 1, 3, "without a 'while'", false},
        ErrorCase{"WhileWithoutEnd", "+\nwhile +", 2, 1, "without an 'end'", false},
        ErrorCase{"BodyStartsWithHalt", "while _ end", 1, 7, "cannot begin with '_'",
                  false},
        ErrorCase{"IfBodyStartsWithHalt", ", if _ end", 1, 6, "cannot begin with '_'",
                  false},
        // A halt mark hides behind a word that places nothing.
        ErrorCase{"BodyStartsWithHaltAfterANamedCell", "cell x 0 , while at x _ end", 1,
                  23, "cannot begin with '_'", false},
        ErrorCase{"RawDigitCount", "=12", 1, 3, "a raw digit takes no repeat count",
                  false},
        ErrorCase{"HaltCount", "+ halt2", 1, 7, "'halt' takes no repeat count", false},
        ErrorCase{"WhileCount", "while3 end", 1, 6, "'while' takes no repeat count",
                  false},
        ErrorCase{"ClearCount", "clear2", 1, 6, "'clear' takes no repeat count", false},
        ErrorCase{"UnknownWordWithDigits", "jump3", 1, 1, "unknown word 'jump3'", false},
        ErrorCase{"IfWithoutEnd", "\n if +", 2, 2, "'if' without an 'end'", false},
        ErrorCase{"SetTooLarge", "set 256", 1, 1, "'set' takes a value from 0 to 255",
                  false},
        ErrorCase{"SetWithoutValue", "set +", 1, 1, "'set' takes a value from 0 to 255",
                  false},
        ErrorCase{"CellWithoutOffset", "cell x", 1, 1,
                  "'cell' needs a name and an offset", false},
        ErrorCase{"CellWithoutName", "cell 3", 1, 1, "'cell' needs a name and an offset",
                  false},
        ErrorCase{"CellTooFar", "cell x -65536", 1, 1, "offset runs from -65535 to 65535",
                  false},
        ErrorCase{"AtWithoutName", "at ;", 1, 1, "'at' needs the name of a cell", false},
        ErrorCase{"AtUndeclared", "cell x 0 at y", 1, 10,
                  "no cell named 'y' is declared before this", false},
        ErrorCase{"AtBeforeItsDeclaration", "at x cell x 0", 1, 1,
                  "no cell named 'x' is declared before this", false},
        ErrorCase{
            "AtAfterAScanLoop", "cell x 0\n, while > end\nat x", 3, 1,
            "cannot find 'x' from here: the assembler lost track of the data pointer at "
            "2:3, a loop that does not bring it back",
            false},
        // The place to fix is the loop's end, which the "at" inside depends on.
        ErrorCase{"AtInsideAScanLoop", "cell x 2 , while > at x - > end", 1, 29,
                  "the loop's turns start in different places: at 'end' the data pointer "
                  "is 3 cells right of where 'while' found it, so 'at x' at 1:20 cannot "
                  "find its cell",
                  false},
        // The inner loop balances; the outer one does not.
        ErrorCase{"AtInANestedLoop", "cell x 1 , while > , while at x - end end", 1, 39,
                  "1 cell right of where 'while' found it, so 'at x' at 1:28", false},
        ErrorCase{"AtAfterARawBracket", "cell x 0 + [ at x", 1, 14,
                  "lost track of the data pointer at 1:12, a raw jump, bracket", false},
        ErrorCase{"IfWithAScanLoop", ", if > while > end end", 1, 3,
                  "'if' cannot bring the data pointer back to the cell it tests", false},
        ErrorCase{"TooLong",
                  ">65535 >65535 >65535 >65535 >65535 >65535 >65535 >65535 "
                  ">65535 >65535 >65535 >65535 >65535 >65535 >65535 >65535",
                  1, 106, "too long", false}),
    [](const auto& p) { return std::string(p.param.name); });

// With 1500 nested loops, 500 lie beyond the limit, yet a single error is expected: neither the
// further "while" words nor the "end" words left over may add messages of their own.
TEST(Diagnostics, DeepNestingIsRefusedOnce) {
  std::string source;
  for (int i = 0; i < 1500; ++i) source += "while ";
  for (int i = 0; i < 1500; ++i) source += "end ";
  std::string program;
  std::vector<AsmDiagnostic> errors;
  EXPECT_FALSE(Assemble(source, {}, &program, &errors));
  ASSERT_EQ(errors.size(), 1U) << ErrorsText(errors);
  // "while " is 6 characters long, so this is the start of the 1001st "while", column 6001: a
  // thousand levels are accepted and the next is refused.
  EXPECT_EQ(errors[0].column, 1 + 1000 * 6);
  EXPECT_NE(errors[0].message.find("nest too deep"), std::string::npos);
  // One level less is fine.
  source.clear();
  for (int i = 0; i < 1000; ++i) source += "while ";
  for (int i = 0; i < 1000; ++i) source += "end ";
  EXPECT_TRUE(Assemble(source + "halt", {}, &program, &errors)) << ErrorsText(errors);
}

// The loops have empty bodies and stand side by side, so neither the nesting limit nor a count of
// plain symbols can be what stops them.
TEST(Diagnostics, LoopsCountTowardsTheLengthLimit) {
  std::string source;
  for (int i = 0; i < 1000001; ++i) source += "while end ";
  std::string program;
  std::vector<AsmDiagnostic> errors;
  EXPECT_FALSE(Assemble(source, {}, &program, &errors));
  ASSERT_EQ(errors.size(), 1U) << ErrorsText(errors);
  // "while end " is 10 characters long, so a million loops pass and the error stands at the
  // "while" of the one after them, column 10000001.
  EXPECT_EQ(errors[0].column, 1 + 1000000 * 10);
  EXPECT_NE(errors[0].message.find("too long"), std::string::npos);
}

// `report` is the whole expected output of ErrorsText, one "line:column: message" per diagnostic
// with its newline, so any additional diagnostic makes the comparison fail.
struct OneMistake {
  const char* source;
  const char* report;
};

class OneLinePerMistake : public testing::TestWithParam<OneMistake> {};

// A number or name that belongs to the mistake is not read as a second one.
TEST_P(OneLinePerMistake, SaysWhatIsWrongOnce) {
  std::string program;
  std::vector<AsmDiagnostic> errors;
  EXPECT_FALSE(Assemble(GetParam().source, {}, &program, &errors));
  EXPECT_EQ(ErrorsText(errors), GetParam().report);
}

// Left unread, the 300 of "set 300" would be a number detached from any symbol, which is a mistake
// of its own, as "+ 3" shows in the table above. These rows hold the assembler to reading such a
// leftover together with the word it belongs to.
INSTANTIATE_TEST_SUITE_P(
    Table, OneLinePerMistake,
    testing::Values(OneMistake{"=12", "1:3: a raw digit takes no repeat count\n"},
                    OneMistake{"halt2", "1:5: 'halt' takes no repeat count\n"},
                    OneMistake{"while3 end", "1:6: 'while' takes no repeat count\n"},
                    OneMistake{"jump3", "1:1: unknown word 'jump3'\n"},
                    OneMistake{"set 300", "1:1: 'set' takes a value from 0 to 255\n"},
                    OneMistake{"at 3", "1:1: 'at' needs the name of a cell\n"},
                    OneMistake{"cell 3",
                               "1:1: 'cell' needs a name and an offset from the data "
                               "pointer, as in 'cell sum 2'\n"}));

// The three mistakes are of different kinds, a stray character, a bad count and an unmatched
// "end", so the assembler must carry on after each one and report them in the order of the text.
TEST(Diagnostics, EveryProblemOfTheTextIsReported) {
  std::string program;
  std::vector<AsmDiagnostic> errors;
  EXPECT_FALSE(Assemble("?\n+0\nend", {}, &program, &errors));
  EXPECT_EQ(ErrorsText(errors),
            "1:1: unexpected '?'\n2:1: a repeat count runs from 1 to 65535\n"
            "3:1: 'end' without a 'while' or 'if' before it\n");
}

// The symbol column of the disassembly, joined by spaces.
std::string DisassembledSymbols(const std::string& program) {
  std::istringstream in(Disassemble(program));
  std::string line;
  std::getline(in, line);  // the column names
  std::string symbols;
  while (std::getline(in, line)) {
    // Reading with >> skips the padding that aligns the columns, so the result does not depend on
    // their widths. The symbol is the fourth field of each line.
    std::istringstream fields(line);
    std::string position, digit, opcode, symbol;
    fields >> position >> digit >> opcode >> symbol;
    // The space goes only between symbols, never before the first or after the last, so that
    // callers can compare the result directly with a source written with single spaces.
    if (!symbols.empty()) symbols += ' ';
    symbols += symbol;
  }
  return symbols;
}

// The smallest digit string, in dictionary order, that decodes to `ops` from
// the starting 0, found by plain search; empty when there is none.
std::string SmallestDigits(const std::vector<int>& ops, bool everyLap, size_t at = 0,
                           int previous = 0, std::string prefix = "") {
  if (at == ops.size()) {
    if (everyLap && !prefix.empty()) {
      const int first = std::stoi(prefix.substr(0, 1), nullptr, 16);
      // Here `previous` is the last digit chosen. After the starting 0 the first digit equals its
      // own opcode, so the lap closes only if it decodes to that same value after the last digit.
      // For 0 1 0 2 it decodes to 2 instead of 0, and the search goes on to 0 1 2 0.
      if (DecodeOpcode(first, previous) != first) return "";
    }
    return prefix;
  }
  // Trying digits in rising order makes the first complete string found the smallest in dictionary
  // order, so the search can stop there.
  for (int d = 0; d < 16; ++d) {
    if (DecodeOpcode(d, previous) != ops[at]) continue;
    std::string longer = prefix;
    longer.push_back("0123456789abcdef"[d]);
    std::string found = SmallestDigits(ops, everyLap, at + 1, d, longer);
    // An empty result means that nothing after `d` fits, so the loop goes on to the larger digit
    // instead of giving up.
    if (!found.empty()) return found;
  }
  return "";
}

// Gives the spelling the disassembler prints, because the random test compares the disassembly
// with its source as text. Opcodes 13 and 14 go by number, as in the "#14 #13 #14 #13" row of the
// RoundTrip table.
std::string Spelled(int op) {
  if (op == 13) return "#13";
  if (op == 14) return "#14";
  return std::string(1, OpcodeSymbol(op));
}

// Checks the assembler against an independent search instead of answers worked out by hand. It can
// share the name DigitChoice with the parameterized fixture because gtest runs that one as
// "Table/DigitChoice", a separate suite.
TEST(DigitChoice, AgreesWithPlainSearchOnManySequences) {
  // A fixed seed, with plain remainders instead of a standard distribution, gives the same
  // sequences with every standard library, so a failing round can be repeated.
  std::mt19937 generator(20261220);
  int feasible = 0, infeasible = 0;
  for (int round = 0; round < 3000; ++round) {
    // From 1 to 10 opcodes. Zero must stay out, since SmallestDigits could not tell an empty
    // program from an impossible one.
    const size_t length = 1 + generator() % 10;
    // Mostly small opcodes, which nearly always fit, and some large ones.
    std::vector<int> ops;
    for (size_t i = 0; i < length; ++i) {
      // One opcode in four is drawn from 0 to 15 and the others from 0 to 7.
      ops.push_back(generator() % 4 == 0 ? static_cast<int>(generator() % 16)
                                         : static_cast<int>(generator() % 8));
    }
    std::string source;
    for (const int op : ops) {
      if (!source.empty()) source.push_back(' ');
      source.append(Spelled(op));
    }
    // Every third round adds the lap rule, so both modes run against the same kind of sequences.
    const bool everyLap = round % 3 == 0;
    AsmOptions options;
    options.everyLap = everyLap;
    std::string program;
    std::vector<AsmDiagnostic> errors;
    const bool ok = Assemble(source, options, &program, &errors);
    const std::string expected = SmallestDigits(ops, everyLap);
    SCOPED_TRACE(source + (everyLap ? " (every lap)" : ""));
    // Both directions count: refusing a sequence that has digits is as wrong as accepting one that
    // has none. It is fatal because the branches below rely on the two agreeing.
    ASSERT_EQ(ok, !expected.empty()) << ErrorsText(errors);
    if (ok) {
      ++feasible;
      EXPECT_EQ(DigitsOf(program), expected);
      EXPECT_EQ(DisassembledSymbols(program), source);
    } else {
      ++infeasible;
      ASSERT_EQ(errors.size(), 1U);
      EXPECT_EQ(errors[0].line, 1);
    }
  }
  // Both outcomes must really have been tried.
  EXPECT_GT(feasible, 500);
  EXPECT_GT(infeasible, 500);
}

// The parameter serves as both source and expected output, so it must be in the disassembler's own
// form: single spaces, no repeat counts, and "#13" and "#14" by number.
class RoundTrip : public testing::TestWithParam<const char*> {};

TEST_P(RoundTrip, DisassemblyGivesTheSymbolsBack) {
  std::string program;
  std::vector<AsmDiagnostic> errors;
  ASSERT_TRUE(Assemble(GetParam(), {}, &program, &errors)) << ErrorsText(errors);
  EXPECT_EQ(DisassembledSymbols(program), GetParam());
}

// A new row also needs digits that exist. "@ > > . _ _" works as 12, 11, 10, 15, 0, 15: the two
// steps down reach 10, from where "." can land on 15 and let the halts follow.
INSTANTIATE_TEST_SUITE_P(Table, RoundTrip,
                         testing::Values("+ + . . _ _", "< > + - , . : [ ] ( } { @",
                                         "#14 #13 #14 #13", "@ > > . _ _",
                                         "{ , _ _ < < : ( -"));

TEST(Disassemble, ListsPositionDigitOpcodeAndSymbol) {
  // Comments and blanks are no digits; "e" after 7 decodes as 7, "[".
  EXPECT_EQ(Disassemble("/ note 2 / 2 7e"),
            "position digit opcode symbol\n"
            "       0     2      2 +\n"
            "       1     7      5 .\n"
            "       2     e      7 [\n");
}

TEST(Listing, CarriesTheAssemblyAsCommentsThatCannotBreak) {
  // The "/" in the first line stands behind ";" and is allowed; the one that ends the second line
  // stands among the symbols and makes the text fail.
  const std::string source = "+2 ; adds / two, then 5 and f\n. . / \n_2\n";
  std::string program;
  std::vector<AsmDiagnostic> errors;
  // "/" is no symbol, so only a comment may hold one.
  ASSERT_FALSE(Assemble(source, {}, &program, &errors));
  const std::string commented = "+2 ; adds / two, then 5 and f\n. . ; a / b\n_2\n";
  ASSERT_TRUE(Assemble(commented, {}, &program, &errors)) << ErrorsText(errors);
  // The digits in the comments must not reach the program.
  EXPECT_EQ(DigitsOf(program), "2050f0");
  // In program text "/" opens and closes a comment, so one copied unchanged would end the
  // listing's comment early and expose the 5 and f behind it as digits. The listing therefore
  // writes "|" in its place.
  EXPECT_NE(program.find("adds | two, then 5 and f"), std::string::npos) << program;
  EXPECT_EQ(program.find("adds / two"), std::string::npos) << program;
}

// Each "did you mean" is a search of every known name, so only the first
// hundred unknown names of a text get one: the hundredth does, the next not.
struct SuggestionCapCase {
  const char* name;
  const char* declare;  // before the uses, with %d for a number
  const char* use;      // one letter off, with %d
};

class SuggestionCap : public testing::TestWithParam<SuggestionCapCase> {};

std::string Numbered(const char* pattern, int n) {
  // The pattern must contain "%d", or replace() throws out_of_range. Only the first one is filled
  // in: "at nmae%d" with 7 becomes "at nmae7".
  std::string text(pattern);
  return text.replace(text.find("%d"), 2, std::to_string(n));
}

TEST_P(SuggestionCap, StopsAfterAHundredUnknownNames) {
  std::string source;
  // All declarations come before the uses, so every misspelled name has a close match to suggest,
  // and a missing suggestion can only come from the cap.
  for (int i = 0; i < 101; ++i) source += Numbered(GetParam().declare, i);
  for (int i = 0; i < 101; ++i) source += Numbered(GetParam().use, i);
  source += "halt\n";
  std::string program;
  std::vector<AsmDiagnostic> errors;
  ASSERT_FALSE(Assemble(source, {}, &program, &errors));
  std::vector<std::string> messages;
  for (const AsmDiagnostic& e : errors) {
    // The list can also hold diagnostics of other severities, which would shift the indexes used
    // below, so only the errors are collected.
    if (e.severity == AsmSeverity::kError) messages.push_back(e.message);
  }
  // The cap limits the suggestions, not the errors: all 101 unknown names are still reported.
  // Index 99 is the hundredth, the last with a suggestion.
  ASSERT_EQ(messages.size(), 101U) << ErrorsText(errors);
  EXPECT_NE(messages[99].find("did you mean"), std::string::npos) << messages[99];
  EXPECT_EQ(messages[100].find("did you mean"), std::string::npos) << messages[100];
}

// Unknown names turn up in two places, after "at" and as a word of their own, and each row takes
// one of them past the cap.
INSTANTIATE_TEST_SUITE_P(Table, SuggestionCap,
                         testing::Values(SuggestionCapCase{"Cells", "cell name%d 0\n",
                                                           "at nmae%d\n"},
                                         SuggestionCapCase{"Words", "macro mac%d\n+\nend\n",
                                                           "mca%d\n"}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace hexdelta
