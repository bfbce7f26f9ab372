// What a program computes does not depend on what the assembler knows of the
// tape: constants, "set", "clear", "if" and named cells, run on the machine,
// against a plain evaluator of the assembly text and against worked results.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "tools_test_util.h"

namespace hexdelta {
namespace {

struct Outcome {
  std::string output;
  bool ok = true;  // assembled and halted
  std::string why;
};

Outcome AssembleAndRun(const std::string& source, const std::string& input) {
  std::string program;
  std::vector<AsmDiagnostic> errors;
  if (!Assemble(source, {}, &program, &errors)) return {"", false, ErrorsText(errors)};
  const ProgramRun run = RunProgramText(program, input, 50000000);
  return {run.output, run.halted, run.halted ? "" : "did not halt"};
}

struct Worked {
  const char* name;
  const char* source;
  const char* input;
  const char* output;
};

class WorkedPrograms : public testing::TestWithParam<Worked> {};

TEST_P(WorkedPrograms, ComputeWhatTheTextSays) {
  const Worked w = GetParam();
  const Outcome o = AssembleAndRun(w.source, w.input);
  ASSERT_TRUE(o.ok) << o.why;
  EXPECT_EQ(o.output, w.output);
}

// Each result is worked out by hand from the words' meaning.
INSTANTIATE_TEST_SUITE_P(
    Table, WorkedPrograms,
    testing::Values(
        Worked{"AddWraps", "+200 +100 . halt", "", "44"},
        Worked{"SubtractWraps", "-1 . -255 . halt", "", "2550"},
        Worked{"AddToAReadValue", ", +250 . halt", "9\n", "3"},
        Worked{"SetAfterARead", ", set 77 . halt", "200\n", "77"},
        Worked{"ClearAfterARead", ", clear . halt", "131\n", "0"},
        Worked{"SetTwice", "set 3 set 250 . halt", "", "250"},
        Worked{"SetTheHighestValue", ", set 255 . halt", "9\n", "255"},
        // The loop leaves the counter at 0 and the other cell unknown.
        Worked{"AfterALoop", "+3 > +10 < while > +5 < - end > +1 . < +4 . halt", "",
               "264"},
        // The body never changes the cell to the right, which stays 0.
        Worked{"UntouchedCellKeepsItsValue", ", while - end > +7 . halt", "5\n", "7"},
        // A loop whose moves do not balance: nothing is known after it.
        Worked{"ScanLoop", "+1 > +1 > +1 <<< + while > end +9 . halt", "", "9"},
        Worked{"ScanLoopThenConstant", "> +2 > +3 << + while > end < . +1 . halt", "",
               "34"},
        Worked{"IfRunsOnceAndClears", ", if > +6 . < end . halt", "4\n", "60"},
        Worked{"IfSkipsOnZero", ", if > +6 . < end . halt", "0\n", "0"},
        Worked{"IfReturnsToTheTestedCell", "+2 if >> +9 end . >> . halt", "", "09"},
        Worked{"IfForgetsWhatTheWaysDisagreeOn", ", > +5 < if > +5 < end > . halt", "1\n",
               "10"},
        // "set" builds on what the assembler knows of the cell, so it shows
        // what is known after the "if", whichever way the run took.
        Worked{"SetAfterAnIfThatRan", ", > +5 < if > +5 < end > set 7 . halt", "1\n",
               "7"},
        Worked{"SetAfterAnIfThatWasSkipped", ", > +5 < if > +5 < end > set 7 . halt",
               "0\n", "7"},
        Worked{"IfNestedInWhile", ", while if > +1 < end end > . halt", "3\n", "1"},
        Worked{"WhileNestedInIf", ", if > +3 while > +2 < - end end >> . halt", "1\n",
               "6"},
        Worked{
            "NamedCells",
            "cell a 0 cell b 2 at b +7 at a +3 . at b . > cell c 1 at c +1 . at b . halt",
            "", "3717"},
        Worked{"NamedCellsInABalancedLoop",
               "cell n 0 cell sum 1 , while at sum +2 at n - end at sum . halt", "6\n",
               "12"},
        Worked{"NamesDeclaredAfterAScanLoop",
               "+1 > +1 << + while > end cell z 0 > +4 at z . halt", "", "0"},
        Worked{"PrintKeepsTheLastCode", "print \"AB\" . halt", "", "AB66"},
        Worked{"PrintEmptyClears", ", print \"\" . halt", "9\n", "0"},
        Worked{"PrintAfterKnownValue", "set 64 print \"@A\" halt", "", "@A"},
        Worked{"DoublingsStayExact", ", ( ( +1 . halt", "3\n", "13"},
        // A cell each turn gives back stays known; one it does not give back
        // must not, even when another one does.
        Worked{"RestoredCellInALoop", "+3 while > +32 : -32 < - end > . halt", "",
               "   0"},
        Worked{"CellNotRestored", "+2 > +5 < while > . +1 < - end > . halt", "", "567"},
        Worked{"OneRestoredOneNot",
               "+2 > +5 > +9 << while > . +1 > +1 -1 << - end > . > . halt", "", "5679"},
        Worked{"SetInEveryTurn", "+2 > set 7 < while > . set 7 < - end > +1 . halt", "",
               "778"}),
    [](const auto& p) { return std::string(p.param.name); });

// A small program in the assembly's own words, written out as text and run
// by a plain evaluator.
struct Evaluator {
  std::map<int64_t, uint8_t> tape;
  int64_t pointer = 0;
  std::vector<int> input;
  size_t read = 0;
  std::string output;
  int64_t budget = 20000;  // operations before the program counts as endless
};

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The matching "end" of the block that starts at `open`.
size_t EndOf(const std::vector<std::string>& w, size_t open) {
  int depth = 0;
  for (size_t i = open; i < w.size(); ++i) {
    if (w[i] == "while" || w[i] == "if") ++depth;
    if (w[i] == "end" && --depth == 0) return i;
  }
  return w.size();
}

// Cells are declared first, at the pointer's start, so their addresses are
// their offsets.
bool Evaluate(Evaluator& e, const std::vector<std::string>& w, size_t from, size_t to,
              const std::map<std::string, int64_t>& cells) {
  for (size_t i = from; i < to; ++i) {
    if (--e.budget < 0) return false;
    const std::string& x = w[i];
    uint8_t& cell = e.tape[e.pointer];
    if (x == "<") --e.pointer;
    if (x == ">") ++e.pointer;
    if (x == "+") ++cell;
    if (x == "-") --cell;
    if (x == "(") cell = static_cast<uint8_t>(cell * 2);
    if (x == ".") e.output += std::to_string(cell);
    if (x == ",") {
      if (e.read == e.input.size()) return false;
      cell = static_cast<uint8_t>(e.input[e.read++]);
    }
    if (x.size() > 1 && (x[0] == '+' || x[0] == '-')) {
      const int n = std::stoi(x.substr(1));
      cell = static_cast<uint8_t>(x[0] == '+' ? cell + n : cell - n);
    }
    if (x == "set") cell = static_cast<uint8_t>(std::stoi(w[++i]));
    if (x == "clear") cell = 0;
    if (x == "print") {  // one letter, as the generator writes it
      cell = static_cast<uint8_t>(w[++i][1]);
      e.output += static_cast<char>(cell);
    }
    if (x == "at") e.pointer = cells.at(w[++i]);
    if (x == "cell") i += 2;
    if (x == "while" || x == "if") {
      const size_t end = EndOf(w, i);
      const int64_t tested = e.pointer;
      if (x == "while") {
        while (e.tape[e.pointer] != 0) {
          if (!Evaluate(e, w, i + 1, end, cells)) return false;
        }
      } else if (e.tape[e.pointer] != 0) {
        if (!Evaluate(e, w, i + 1, end, cells)) return false;
        e.pointer = tested;
        e.tape[tested] = 0;
      }
      i = end;
    }
  }
  return true;
}

struct Generator {
  std::mt19937 random;
  std::vector<std::string> names = {"a", "b", "c", "d"};

  int Below(int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); }
  std::string Name() { return names[static_cast<size_t>(Below(4))]; }

  std::string Block(int depth) {
    std::string text;
    const int length = 1 + Below(6);
    for (int i = 0; i < length; ++i) {
      switch (Below(depth < 3 ? 12 : 10)) {
        case 0:
          text += (Below(2) == 0 ? "+" : "-") + std::to_string(1 + Below(300));
          break;
        case 1:
          text += std::string(1, "+-(<>"[Below(5)]);
          break;
        case 2:
          text += "set " + std::to_string(Below(256));
          break;
        case 3:
          text += "clear";
          break;
        case 4:
          text += ",";
          break;
        case 5:
          text += ".";
          break;
        case 6: {  // a change that the cell gets back, which loops may keep knowing
          const std::string n = std::to_string(1 + Below(100));
          text.append("+").append(n).append(" . -").append(n);
          break;
        }
        case 7:
        case 8:
          text += "at " + Name();
          break;
        case 9:
          text += "print \"" + std::string(1, static_cast<char>('A' + Below(26))) + "\"";
          break;
        case 10:
          text += "if " + Block(depth + 1) + " end";
          break;
        default: {
          // Back on the tested cell at the end of every turn, and counting
          // it down, so that most loops end.
          const std::string name = Name();
          text += "at " + name + " while ";
          text += Block(depth + 1);
          text += " at " + name + " - end";
        }
      }
      text += " ";
    }
    return text;
  }
};

TEST(Lowering, RandomProgramsComputeWhatAPlainEvaluatorComputes) {
  Generator g{std::mt19937(20261220)};
  int compared = 0;
  for (int round = 0; round < 300; ++round) {
    const std::string source =
        "cell a 0 cell b 1 cell c 2 cell d -1 " + g.Block(0) + " halt";
    Evaluator e;
    std::string input;
    for (int i = 0; i < 40; ++i) {
      e.input.push_back(g.Below(256));
      input += std::to_string(e.input.back()) + "\n";
    }
    const std::vector<std::string> words = Words(source);
    if (!Evaluate(e, words, 0, words.size(), {{"a", 0}, {"b", 1}, {"c", 2}, {"d", -1}}))
      continue;  // endless, or reads more than it is given
    SCOPED_TRACE(source);
    const Outcome o = AssembleAndRun(source, input);
    ASSERT_TRUE(o.ok) << o.why;
    EXPECT_EQ(o.output, e.output);
    ++compared;
  }
  EXPECT_GT(compared, 150);  // most programs end, so the comparison really ran
}

}  // namespace
}  // namespace hexdelta
