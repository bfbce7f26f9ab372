// The brainfuck translator against an evaluator of brainfuck written here:
// on programs of our own and on random ones, the translation run by the
// reference loop and by the fast engine writes the same bytes and leaves the
// same cells and pointer.
#include "asm/from_bf.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "asm/bf_program.h"
#include "tools_test_util.h"

namespace hexdelta {
namespace {

// Checks translations by running each source twice. EvaluateBf interprets it directly and fills a
// BfResult; ExpectSameRun translates it, runs the digits on a fresh machine and compares output,
// pointer and cells with that result. Fixed and random programs take this path through both
// RunPlain and RunFast. Positions in a BfResult count from the starting cell, so they are shifted
// by kInitialDataPointer when set against machine state. The remaining tests cover bracket errors
// and the listing.
struct BfResult {
  std::string output;
  std::map<int64_t, uint8_t> cells;  // the cells that are not 0
  int64_t pointer = 0;
  // Stays false when the step limit cuts the run short; `cells` is then left empty and the result
  // must not be used as an expectation.
  bool finished = false;
};

// "." writes the character of the cell's code, so 128 to 255 take two bytes.
std::string Utf8(uint8_t code) {
  if (code < 128) return std::string(1, static_cast<char>(code));
  // The top two bits go in the lead byte and the low six in the second: 0xe9 becomes 0xc3 0xa9.
  return {static_cast<char>(0xc0 | code >> 6), static_cast<char>(0x80 | (code & 0x3f))};
}

// A plain evaluator: wrapping 8-bit cells on a tape unbounded both ways.
BfResult EvaluateBf(std::string_view code, std::string_view input, uint64_t maxSteps) {
  // Holds, for each bracket, the index of its partner. The source must be balanced, since a
  // closing bracket takes the top of `open` without checking that there is one.
  std::vector<size_t> match(code.size(), 0);
  std::vector<size_t> open;
  for (size_t i = 0; i < code.size(); ++i) {
    if (code[i] == '[') open.push_back(i);
    if (code[i] == ']') {
      match[i] = open.back();
      match[open.back()] = i;
      open.pop_back();
    }
  }
  BfResult r;
  std::map<int64_t, uint8_t> tape;
  size_t in = 0;
  uint64_t steps = 0;
  for (size_t pc = 0; pc < code.size(); ++pc) {
    // Comment characters count as steps too, as does every pass through a loop.
    if (++steps > maxSteps) return r;
    // Looking a cell up creates it with value 0, so the tape also collects cells that were merely
    // visited; they are filtered out at the end.
    uint8_t& cell = tape[r.pointer];
    switch (code[pc]) {
      case '+':
        ++cell;
        break;
      case '-':
        --cell;
        break;
      case '<':
        --r.pointer;
        break;
      case '>':
        ++r.pointer;
        break;
      case '.':
        r.output += Utf8(cell);
        break;
      case ',':
        // The input must hold a byte for every read the program makes, because the index is not
        // checked.
        cell = static_cast<uint8_t>(input[in++]);
        break;
      case '[':
        // Lands on the partner bracket, and the loop's own increment then steps past it. The
        // backward jump below likewise resumes at the first instruction of the body, without
        // testing the cell again.
        if (cell == 0) pc = match[pc];
        break;
      case ']':
        if (cell != 0) pc = match[pc];
        break;
      default:
        break;
    }
  }
  for (const auto& [address, value] : tape) {
    if (value != 0) r.cells[address] = value;
  }
  r.finished = true;
  return r;
}

// What "," reads in a translation: each byte as a line with its value.
std::string InputLines(std::string_view bytes) {
  std::string lines;
  // The cast keeps bytes from 0x80 up positive: 0xff becomes the line "255", not "-1".
  for (const char c : bytes) lines += std::to_string(static_cast<uint8_t>(c)) + "\n";
  return lines;
}

std::string Translate(std::string_view source) {
  std::string program;
  std::vector<SourceSpan> spans;
  std::vector<AsmDiagnostic> errors;
  EXPECT_TRUE(TranslateBrainfuck(source, &program, &spans, &errors))
      << ErrorsText(errors);
  return program;
}

using Runner = RunResult (*)(MachineState&, const ProgramCode&, Console&, uint64_t);

// Runs the translation and checks it against the evaluator's result.
void ExpectSameRun(std::string_view source, std::string_view input,
                   const BfResult& expected, const char* runnerName, Runner run) {
  SCOPED_TRACE(std::string(runnerName) + " on " + std::string(source));
  const ProgramCode code = ProgramFromDigits(Translate(source));
  MachineState m = FreshMachine();
  TestConsole t(InputLines(input));
  const RunResult r = run(m, code, t.console, 400000000);
  EXPECT_TRUE(r.halted);
  EXPECT_EQ(TestOutput(t), expected.output);
  EXPECT_EQ(m.dataPointer, kInitialDataPointer + expected.pointer);
  std::map<int64_t, uint8_t> cells;
  // Walks the whole tape the machine has, including addresses below zero, and drops zero cells as
  // the evaluator does. A cell that was touched and cleared therefore equals one never reached.
  for (int64_t a = -m.tapeOffset; a < m.tapeEnd; ++a) {
    const uint8_t value = ReadCell(m, a);
    if (value != 0) cells[a - kInitialDataPointer] = value;
  }
  EXPECT_EQ(cells, expected.cells);
  EXPECT_TRUE(m.loopStack.empty());
}

void ExpectTranslationAgrees(std::string_view source, std::string_view input) {
  const BfResult expected = EvaluateBf(source, input, 50000000);
  // A program that exceeds the step limit has no complete result to compare, so the test stops
  // here.
  ASSERT_TRUE(expected.finished) << source;
  ExpectSameRun(source, input, expected, "RunPlain", RunPlain);
  ExpectSameRun(source, input, expected, "RunFast", RunFast);
}

struct BfCase {
  const char* name;
  const char* source;
  // Carries its own length so that an input can contain a 0 byte, as EchoUntilZero needs to end
  // its loop.
  std::string_view input;
};

class BfOwnPrograms : public testing::TestWithParam<BfCase> {};

TEST_P(BfOwnPrograms, AgreeWithTheEvaluator) {
  ExpectTranslationAgrees(GetParam().source, GetParam().input);
}

// In LetterFromAMultiply, 8 laps of 8 make 64 and one more gives 65, "A". In CellsWrapBothWays the
// first cell goes 0 to 255 and back to 0, and later 254 plus 3 wraps to 1.
INSTANTIATE_TEST_SUITE_P(
    Table, BfOwnPrograms,
    testing::Values(
        BfCase{"Empty", "", ""},
        BfCase{"OnlyComments", "a note with no instructions: 0123 f0 / x /", ""},
        BfCase{"LetterFromAMultiply", "++++++++[>++++++++<-]>+.", ""},
        BfCase{"CellsWrapBothWays", "-.+.+>-->+++[-<+>]<.", ""},
        BfCase{"LoopFirstIsSkipped", "[.+]+.", ""},
        BfCase{"EmptyLoopOnZero", "[]+[-][]>.", ""},
        BfCase{"EchoUntilZero", ",[.,]", std::string_view("hi\x80\xff\0", 5)},
        BfCase{"ReadsAfterWrites", "++++++++++.,.>,.", "AB"},
        BfCase{"BodyStartsAndEndsWithLoops", "+++>++<[[>+<-]>-[<+>-]<[>>+<<-]]>>.", ""},
        BfCase{"LongBody", "++[>+>++>+++>++++>+++++>++++++>+++++++<<<<<<<-]>>>>>>>.", ""},
        BfCase{"ScanLeftAndRight", "+>+>+>+>>+<<<<<<[>]<[<]>>>>>>>.", ""},
        BfCase{"PointerLeftOfStart", "<<<+[<+<+>>-]<.<.", ""},
        BfCase{"DeepNest", "++[>++[>++[>++[>++[>+<-]<-]<-]<-]<-]>>>>>.", ""},
        BfCase{"LoopsInARow", "+++[-]++[-]+[>++<-]>[<+++>-]<.", ""}),
    [](const auto& p) { return std::string(p.param.name); });

// A random program with balanced brackets; most loops start by counting
// their cell down, so that many of them end.
std::string RandomBf(std::mt19937_64& random, int depth) {
  // There is no "," because the random programs run with empty input. "." appears once among nine
  // characters, so output is rarer than arithmetic and moves.
  static constexpr char kSimple[] = "+-<>+-<>.";
  std::string code;
  const int length = static_cast<int>(random() % 8);
  for (int i = 0; i < length; ++i) {
    // Loops open only at depths 0 to 3, which bounds both the nesting and this function's
    // recursion.
    if (depth < 4 && random() % 4 == 0) {
      code += random() % 3 == 0 ? "[" : "[-";
      code += RandomBf(random, depth + 1);
      code += "]";
    } else {
      code += kSimple[random() % (sizeof(kSimple) - 1)];
    }
  }
  return code;
}

TEST(BfRandomPrograms, AgreeWithTheEvaluator) {
  // The fixed seed yields the same programs on every run, so a failure can be reproduced.
  std::mt19937_64 random(0x6266);
  int tried = 0;
  while (tried < 400) {
    // The prefix sets the first three cells to 3, 2 and 1 and returns to the first, so that early
    // loops have something to count.
    const std::string source = "+++>++>+<<" + RandomBf(random, 0);
    const BfResult expected = EvaluateBf(source, "", 20000);
    // Programs that run past the limit are replaced rather than counted, so 400 finished ones are
    // compared unless a failure ends the loop early.
    if (!expected.finished) continue;
    ++tried;
    ExpectSameRun(source, "", expected, "RunPlain", RunPlain);
    ExpectSameRun(source, "", expected, "RunFast", RunFast);
    if (HasFailure()) break;
  }
}

struct BadCase {
  const char* name;
  const char* source;
  int line;
  int column;
  const char* message;
};

class BfUnbalanced : public testing::TestWithParam<BadCase> {};

TEST_P(BfUnbalanced, SaysWhere) {
  // Filled beforehand to show that a failed translation clears the output string.
  std::string program = "unchanged";
  std::vector<SourceSpan> spans;
  std::vector<AsmDiagnostic> errors;
  EXPECT_FALSE(TranslateBrainfuck(GetParam().source, &program, &spans, &errors));
  EXPECT_EQ(program, "");
  ASSERT_EQ(errors.size(), 1U);
  EXPECT_EQ(errors[0].line, GetParam().line);
  EXPECT_EQ(errors[0].column, GetParam().column);
  EXPECT_EQ(errors[0].message, GetParam().message);
}

// In NeverClosed the single closing bracket pairs with the inner opening one, so the error points
// at the outer one in column 1. InnerNeverClosed likewise reports column 3, not 4.
INSTANTIATE_TEST_SUITE_P(
    Table, BfUnbalanced,
    testing::Values(BadCase{"CloseFirst", "+\n+]", 2, 2, "']' without a '[' before it"},
                    BadCase{"NeverClosed", "[[]\n", 1, 1, "'[' is never closed"},
                    BadCase{"InnerNeverClosed", "[]\n  [[]", 2, 3,
                            "'[' is never closed"}),
    [](const auto& p) { return std::string(p.param.name); });

// Far deeper than the machine stack would hold as calls, one per loop; the
// second nest runs, and each level's exit walks back through the ones inside.
TEST(BfNesting, DeepNestsAgreeWithTheEvaluator) {
  constexpr size_t kDepth = 3000;
  const std::string open(kDepth, '[');
  const std::string close(kDepth, ']');
  ExpectTranslationAgrees(open + close + "+" + open + "-" + close + "+.", "");
}

TEST(BfListing, KeepsEachLineBesideItsDigits) {
  const std::string program = Translate("+ one / two\n\n[-]\n");
  // The slash in the source shows up as "|" because slashes delimit the listing's comments.
  EXPECT_NE(program.find("/ + one | two /"), std::string::npos) << program;
  EXPECT_NE(program.find("/ [-] /"), std::string::npos) << program;
  // A "/" of the text must not open a comment that hides digits.
  EXPECT_EQ(DigitsOf(program), DigitsOf(Translate("+[-]")));
}

}  // namespace
}  // namespace hexdelta
