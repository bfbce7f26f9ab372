// Structured loops and the halt idiom, assembled and run with the engine.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>

#include "core/opcodes.h"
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
        LoopCase{"RawDigits", "=2 =7 halt", "", "1"},
        LoopCase{"PrintText", "print \"Hi, you!\\n\" halt", "", "Hi, you!\n"},
        // The cell is cleared first, and keeps the last code.
        LoopCase{"PrintClearsTheCell", "+5 print \"A\" . halt", "", "A65"},
        // 233 is written as the console writes every code above 127.
        LoopCase{"PrintEscapes", "print \"\\\"\\\\\\t\\xe9\" halt", "", "\"\\\t\xc3\xa9"},
        LoopCase{"PrintNothing", "+ print \"\" . halt", "", "0"}),
    [](const auto& p) { return std::string(p.param.name); });

// A structured program held as text, run by a plain evaluator that knows
// nothing of digits: what the assembled program must do.
struct Evaluation {
  std::string output;
  bool finished = false;  // false: the evaluator gave up
};

struct Evaluator {
  std::string_view text;
  size_t at = 0;
  std::map<int64_t, uint8_t> tape;
  int64_t pointer = 0;
  std::vector<int> input;
  size_t reads = 0;
  int steps = 0;
  bool halted = false;
  bool gaveUp = false;
  std::string output;
};

std::string NextWord(Evaluator& e) {
  while (e.at < e.text.size() && e.text[e.at] == ' ') ++e.at;
  const size_t start = e.at;
  while (e.at < e.text.size() && e.text[e.at] != ' ') ++e.at;
  return std::string(e.text.substr(start, e.at - start));
}

// Runs the words up to the matching "end" (or the end of the text) once,
// or skips them; returns where they end.
size_t RunBlock(Evaluator& e, size_t from, bool execute) {
  e.at = from;
  for (;;) {
    if (e.halted || e.gaveUp) return e.at;
    const size_t wordStart = e.at;
    const std::string w = NextWord(e);
    if (w.empty() || w == "end") return e.at;
    if (++e.steps > 20000) e.gaveUp = true;
    if (w == "while") {
      const size_t bodyStart = e.at;
      size_t bodyEnd = RunBlock(e, bodyStart, false);
      while (execute && !e.halted && !e.gaveUp && e.tape[e.pointer] != 0) {
        bodyEnd = RunBlock(e, bodyStart, true);
      }
      e.at = bodyEnd;
      continue;
    }
    if (!execute || w == "pad") continue;
    if (w == "halt") {
      e.halted = true;
      return e.at;
    }
    uint8_t& cell = e.tape[e.pointer];
    if (w == "print") {  // a text without blanks or escapes follows
      const std::string quoted = NextWord(e);
      const std::string text = quoted.substr(1, quoted.size() - 2);
      e.output += text;
      cell = text.empty() ? 0 : static_cast<uint8_t>(text.back());
      continue;
    }
    switch (w[0]) {
      case '<':
        --e.pointer;
        break;
      case '>':
        ++e.pointer;
        break;
      case '+':
        ++cell;
        break;
      case '-':
        --cell;
        break;
      case '(':
        cell = static_cast<uint8_t>(cell * 2);
        break;
      case '.':
        e.output += std::to_string(cell);
        break;
      case ':':
        if (cell < 128) {
          e.output += static_cast<char>(cell);
        } else {
          e.output += static_cast<char>(0xc0 | (cell >> 6));
          e.output += static_cast<char>(0x80 | (cell & 63));
        }
        break;
      case ',':
        if (e.reads == e.input.size()) {
          e.gaveUp = true;
        } else {
          cell = static_cast<uint8_t>(e.input[e.reads++]);
        }
        break;
      case '_':
        break;  // alone it only counts, and the next instruction clears it
      default:
        ADD_FAILURE() << "unknown word " << w << " at " << wordStart;
    }
  }
}

void AddRandomBlock(std::mt19937& generator, int depth, std::string* text) {
  const int items = 1 + static_cast<int>(generator() % 6);
  bool lastWasHaltMark = false;
  bool bodyStart = depth > 0;  // only padding so far in a loop body
  for (int i = 0; i < items; ++i) {
    const auto pick = generator() % 20;
    if (pick < 3 && depth < 3) {
      *text += "while ";
      AddRandomBlock(generator, depth + 1, text);
      *text += "end ";
      lastWasHaltMark = false;
    } else if (pick == 3) {
      *text += "pad ";
      continue;
    } else if (pick == 5) {
      *text += "print \"";
      for (auto n = generator() % 4; n > 0; --n) *text += "aZ!~0"[generator() % 5];
      *text += "\" ";
    } else if (pick == 4 && !lastWasHaltMark && !bodyStart) {
      // Never two in a row, never first in a loop body; "pad" makes room for
      // it, as for "(": the other symbols fit after any digit.
      *text += "pad _ ";
      lastWasHaltMark = true;
      bodyStart = false;
      continue;
    } else {
      static constexpr std::array<const char*, 10> kSymbols = {
          "< ", "> ", "+ ", "- ", ". ", "pad ( ", ": ", ", ", "+ ", "- "};
      *text += kSymbols[generator() % kSymbols.size()];
    }
    lastWasHaltMark = false;
    bodyStart = false;
  }
}

TEST(StructuredPrograms, RandomOnesDoWhatTheyMean) {
  std::mt19937 generator(7001);
  int compared = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    AddRandomBlock(generator, 0, &text);
    text += "halt";
    Evaluator e;
    e.text = text;
    std::string input;
    for (int i = 0; i < 50; ++i) {
      e.input.push_back(static_cast<int>(generator() % 300));
      input += std::to_string(e.input.back()) + "\n";
    }
    RunBlock(e, 0, true);
    if (!e.halted) continue;  // runs too long, or reads too much, for a test
    std::string program;
    std::vector<AsmDiagnostic> errors;
    ASSERT_TRUE(Assemble(text, {}, &program, &errors)) << text << "\n"
                                                       << ErrorsText(errors);
    const ProgramRun run = RunProgramText(program, input, 20000000);
    EXPECT_TRUE(run.halted) << text;
    EXPECT_EQ(run.output, e.output) << text;
    ++compared;
  }
  EXPECT_GT(compared, 1500) << compared;  // most must really be compared  // most random
                                          // programs must really be compared
}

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
  const int opening = DecodeOpcode(t, value(a + 6));
  EXPECT_TRUE(opening == 7 || opening == 13) << d;
  const int u = value(d.size() - 1);
  EXPECT_EQ(DecodeOpcode(value(a), u), 11) << d;
  const int closing = DecodeOpcode(u, value(d.size() - 2));
  EXPECT_TRUE(closing == 8 || closing == 14) << d;
}

}  // namespace
}  // namespace hexdelta
