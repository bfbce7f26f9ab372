// The assembler's standard library: every routine assembled into a small
// program, run over a table of values against what it should compute, and
// its steps counted against the cost its comment in the library promises.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools_test_util.h"

namespace hexdelta {
namespace {

using Values = std::vector<int64_t>;
using Names = std::map<std::string, int64_t>;

// More than any routine's scratch run.
constexpr int64_t kScratchRun = 24;

// A routine's comment: its parameters and its promised cost, a sum of
// products of numbers and names.
struct Documented {
  // In the order of the comment's first line; a call's arguments are matched to them by position,
  // not by name.
  std::vector<std::string> params;
  // The outer list is summed and each inner one multiplied: "3*a*b + 2" is held as {"3","a","b"}
  // and {"2"}.
  std::vector<std::vector<std::string>> costTerms;  // each term's factors
};

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Looks at the first character only, so a name must not begin with a digit, and a number with a
// sign would be taken for a name.
bool IsNumber(const std::string& word) { return word[0] >= '0' && word[0] <= '9'; }

// The "steps: at most ..." lines of every ";; NAME PARAM..." comment.
std::map<std::string, Documented> ReadLibraryComments() {
  // Keyed by routine name. A comment's first line makes the entry, and its later lines add cost
  // terms to it.
  std::map<std::string, Documented> found;
  for (const auto& entry : std::filesystem::directory_iterator(HEXDELTA_LIBRARY_DIR)) {
    std::ifstream in(entry.path());
    std::string current;
    for (std::string line; std::getline(in, line);) {
      // A line without the ";; " prefix ends the comment, so the next line that has it names a new
      // routine.
      if (line.rfind(";; ", 0) != 0) {
        current.clear();
        continue;
      }
      const std::string text = line.substr(3);
      if (current.empty()) {
        const std::vector<std::string> words = Words(text);
        current = words.front();
        found[current].params.assign(words.begin() + 1, words.end());
      } else if (text.rfind("steps: at most ", 0) == 0) {
        // 15 is the length of "steps: at most ".
        std::string formula = text.substr(15);
        // A remark in brackets after the formula is cut off; with no " (" in it, find gives npos
        // and the whole formula stays.
        formula = formula.substr(0, formula.find(" ("));
        // Terms are split at blanks and factors at '*', so a product has to be written without
        // blanks, as in "3*a*b + 2".
        for (const std::string& term : Words(formula)) {
          if (term == "+") continue;
          std::vector<std::string> factors;
          std::istringstream factorsIn(term);
          for (std::string f; std::getline(factorsIn, f, '*');) factors.push_back(f);
          // Terms are appended, so several "steps:" lines in one comment add up to one bound.
          found[current].costTerms.push_back(factors);
        }
      }
    }
  }
  return found;
}

// Puts the names' values into the formula: {"3","a","b"} and {"2"} with a = 4 and b = 5 give 60 +
// 2 = 62. No terms at all give 0, which is why the Library test first checks that there are some.
int64_t Cost(const Documented& doc, const Names& names) {
  int64_t total = 0;
  for (const std::vector<std::string>& factors : doc.costTerms) {
    int64_t term = 1;
    for (const std::string& f : factors) {
      if (IsNumber(f)) {
        term *= std::stoll(f);
      } else {
        // A name without a value fails the test but does not stop it; its term counts as 0, so the
        // bound comes out lower rather than higher.
        const auto it = names.find(f);
        EXPECT_NE(it, names.end()) << "the cost names '" << f << "'";
        term *= it == names.end() ? 0 : it->second;
      }
    }
    total += term;
  }
  return total;
}

struct Outcome {
  std::string output;  // what the program writes
  // Such as the quotient of divmod, or the count and the sum of the numbers readsum reads.
  Names costNames;     // values for the cost's names that are not inputs
};

// One row of the test table. The call is both the source line assembled and the key to the library
// comment: its first word is the routine's name, and the rest stand in the places of the
// documented parameters.
struct Routine {
  const char* name;
  const char* call;                 // its arguments are the program's cells, side by side
  // In the order of a table row's values: the i-th value is typed in for the i-th cell here. It is
  // empty for a routine that takes the input itself.
  std::vector<std::string> reads;   // the cells read before the call
  std::vector<std::string> writes;  // the cells written after it, each with " "
  std::vector<Values> table;        // values for the reads
  // Works out in plain arithmetic what one row should give. It must cover all the output, what the
  // routine prints itself as well as the cells written after it.
  std::function<Outcome(const Values&)> evaluate;
};

// The last value has its blank too, since Program prints one after each cell it writes.
std::string Written(const Values& values) {
  std::string text;
  for (const int64_t v : values) text += std::to_string(v) + " ";
  return text;
}

// The call's arguments that name cells, in order; the others are numbers.
std::vector<std::string> CellsOf(const std::string& call) {
  std::vector<std::string> cells;
  const std::vector<std::string> args = Words(call);
  // Starts at 1 because word 0 is the routine's name.
  for (size_t i = 1; i < args.size(); ++i) {
    if (!IsNumber(args[i])) cells.push_back(args[i]);
  }
  return cells;
}

// The cells of the call in the order it names them, the scratch run last.
std::string Program(const Routine& r) {
  std::string source = "include \"std.hda\"\n";
  const std::vector<std::string> cells = CellsOf(r.call);
  for (size_t i = 0; i < cells.size(); ++i) {
    source += "cell " + cells[i] + " " + std::to_string(i) + "\n";
  }
  // Used only to print the blanks between values. It lies beyond the call's cells and the
  // kScratchRun cells checked after them: with six cells in a call, the last of those is number
  // 28.
  source += "cell space 60\n";
  for (const std::string& cell : r.reads) source += "at " + cell + " ,\n";
  // The call stands on a source line of its own, so that the steps counted on that line are the
  // routine's and not those of the reads or writes around it.
  source += std::string(r.call) + "\n";
  for (const std::string& cell : r.writes) {
    source += "at " + cell + " .\nat space print \" \" clear\n";
  }
  return source + "halt\n";
}

// After the include, a line for each cell and the reads.
int CallLine(const Routine& r) {
  return static_cast<int>(r.reads.size() + CellsOf(r.call).size()) + 3;
}

std::string Lines(const Values& values) {
  std::string text;
  for (const int64_t v : values) text += std::to_string(v) + "\n";
  return text;
}

void PrintTo(const Routine& r, std::ostream* os) { *os << r.call; }

// A program assembled with the library, and the line of its own source that
// each position comes from (0 for the library's own lines).
struct Counted {
  ProgramCode code;
  std::vector<int> lineAt;
};

// On failure returns false with the source and its errors in err, and leaves out as it was.
bool AssembleCounted(const std::string& source, Counted* out, std::string* err) {
  AsmOptions options;
  options.includeDirs = {HEXDELTA_LIBRARY_DIR};
  std::string program;
  std::vector<SourceSpan> spans;
  std::vector<AsmDiagnostic> errors;
  if (!Assemble(source, options, &program, &spans, &errors)) {
    *err = source + ErrorsText(errors);
    return false;
  }
  out->code = ProgramFromDigits(program);
  // One entry for each code position, 0 until a span of the program's own source claims it.
  out->lineAt.assign(static_cast<size_t>(out->code.codeLength), 0);
  for (const SourceSpan& s : spans) {
    // A span that names a file comes from an include; the text passed to Assemble has no file
    // name. Skipping it leaves its positions at 0 or at what another span gives them.
    if (!s.file.empty()) continue;
    // Both ends belong to the span. Where two spans share a position, the later one in the list
    // wins.
    for (int64_t p = s.firstPosition; p <= s.lastPosition; ++p)
      out->lineAt[static_cast<size_t>(p)] = s.line;
  }
  return true;
}

struct CountedRun {
  MachineState machine = FreshMachine();
  std::string output;
  bool halted = false;
  // Looking up a line that took no step with [] gives 0 but adds an entry, so the tests keep their
  // runs non-const.
  std::map<int, int64_t> stepsOnLine;
};

// Runs the program one step at a time on a fresh machine, adding each step to the source line its
// position comes from. The input values are fed as one number a line.
CountedRun RunCounted(const Counted& c, const Values& input) {
  CountedRun run;
  TestConsole t(Lines(input));
  RunResult result;
  // Ends a program that goes on without halting; halted then stays false and the caller's check
  // fails.
  while (result.steps < 100000000) {
    // Counted before the step is made, because the step moves the position. The position is
    // wrapped into the code first, as it serves as an index into lineAt.
    ++run.stepsOnLine[c.lineAt[static_cast<size_t>(
        WrapPosition(run.machine.position, c.code.codeLength))]];
    if (!RunOneStep(run.machine, c.code, t.console, result)) break;
  }
  run.output = TestOutput(t);
  run.halted = result.halted;
  return run;
}

// The bound a routine's comment promises, for the values its cost names.
const Documented& DocumentOf(const std::string& routine) {
  // The library folder is read once, at the first call. Both statics live to the end of the
  // program, so the reference returned stays valid.
  static const std::map<std::string, Documented> docs = ReadLibraryComments();
  static const Documented none;
  const auto doc = docs.find(routine);
  // A missing routine fails here and yields an empty entry, which has no parameters and a cost of
  // 0.
  EXPECT_NE(doc, docs.end()) << "no comment for " << routine;
  return doc == docs.end() ? none : doc->second;
}

class Library : public testing::TestWithParam<Routine> {};

// Assembles the routine's program once and runs it afresh for each table row, checking the output,
// the steps on the call's line against the documented bound, and the scratch run.
TEST_P(Library, ComputesAndKeepsToItsCost) {
  const Routine& r = GetParam();
  const std::vector<std::string> call = Words(r.call);
  const Documented& doc = DocumentOf(call[0]);
  // The loops below index doc.params by argument position, so the two counts must agree before
  // going on.
  ASSERT_EQ(doc.params.size(), call.size() - 1);
  ASSERT_FALSE(doc.costTerms.empty()) << "no cost for " << call[0];

  Counted counted;
  std::string err;
  ASSERT_TRUE(AssembleCounted(Program(r), &counted, &err)) << err;

  int64_t mostSteps = 0;
  int64_t itsBound = 0;
  for (const Values& values : r.table) {
    SCOPED_TRACE(r.call + std::string(" on ") + Written(values));
    CountedRun run = RunCounted(counted, values);
    // Steps on the call's line alone; the reads before it and the writes after it are on other
    // lines.
    const int64_t callSteps = run.stepsOnLine[CallLine(r)];
    MachineState& m = run.machine;
    const Outcome expected = r.evaluate(values);
    EXPECT_TRUE(run.halted);
    EXPECT_EQ(run.output, expected.output);
    // Names gets its values from three places: what evaluate worked out, the numbers in the call,
    // and the cells read. emplace does not overwrite, so a name keeps the first value it is given.
    Names names = expected.costNames;
    for (size_t p = 1; p < call.size(); ++p) {
      // In "addwc h l 1 w" the third argument is a number, so the third documented parameter has
      // the value 1 in the formula.
      if (IsNumber(call[p])) names.emplace(doc.params[p - 1], std::stoll(call[p]));
    }
    for (size_t i = 0; i < r.reads.size(); ++i) {
      for (size_t p = 1; p < call.size(); ++p) {
        // The value goes under the name the library's comment uses for that place, which may
        // differ from the cell's name in the call.
        if (call[p] == r.reads[i]) names.emplace(doc.params[p - 1], values[i]);
      }
    }
    const int64_t bound = Cost(doc, names);
    EXPECT_LE(callSteps, bound);
    if (call.back() == "w") {  // the scratch run, 0 again
      // Cells are numbered from the initial data pointer in the order the call names them, so the
      // last one is at their count less one: in "lt a b r w", w is 3 cells on.
      const int64_t w = kInitialDataPointer + static_cast<int64_t>(CellsOf(r.call).size()) - 1;
      for (int64_t k = 0; k < kScratchRun; ++k) EXPECT_EQ(ReadCell(m, w + k), 0) << k;
    }
    // Keeps the bound of the row that took the most steps, not the largest bound, so that the
    // check after the loop compares two figures of the same run.
    if (callSteps > mostSteps) mostSteps = callSteps, itsBound = bound;
  }
  // A promise far above every run would say little.
  EXPECT_GE(2 * mostSteps, itsBound) << "the most steps taken: " << mostSteps;
}

// Both ends of a byte and the values around 16 and 128, where the hex digits and the top bit
// change.
const Values kBytes = {0, 1, 2, 3, 7, 10, 15, 16, 100, 127, 128, 200, 254, 255};

// The first value changes slowest. The 14 values of kBytes paired with themselves make 196 rows.
std::vector<Values> Pairs(const Values& firsts, const Values& seconds) {
  std::vector<Values> table;
  for (const int64_t a : firsts) {
    for (const int64_t b : seconds) table.push_back({a, b});
  }
  return table;
}

std::vector<Values> Singles(const Values& values) {
  std::vector<Values> table;
  for (const int64_t v : values) table.push_back({v});
  return table;
}

// These tables are built at start-up in the order they are written, so kBytes must stay above the
// tables made from it.
const std::vector<Values> kBytePairs = Pairs(kBytes, kBytes);
const std::vector<Values> kFlagPairs = Pairs({0, 1}, {0, 1});
// Chosen for carries and borrows between the cells: 255 and 256 lie on either side of a full low
// cell, 65280 has a low cell of 0 under a high one of 255, and 65535 wraps when 1 is added.
const Values kWords = {0, 1, 255, 256, 257, 9999, 10000, 32768, 65280, 65535};

// The 16-bit numbers as high and low cells, in pairs.
std::vector<Values> WordPairs() {
  std::vector<Values> table;
  for (const int64_t a : kWords) {
    // 257 becomes the cells 1 and 1, and 65280 becomes 255 and 0.
    for (const int64_t b : kWords) table.push_back({a >> 8, a & 255, b >> 8, b & 255});
  }
  return table;
}

// The 16-bit numbers as high and low cells, one at a time.
std::vector<Values> WordSingles() {
  std::vector<Values> table;
  for (const int64_t v : kWords) table.push_back({v >> 8, v & 255});
  return table;
}

// A routine that changes the number h:l to f(h:l) modulo 65536, with two
// scratch cells after it (or the scratch run).
Outcome WordChanged(const Values& v, int64_t (*f)(int64_t)) {
  // f may leave the range at either end: 65536 becomes 0 and -1 becomes 65535, as the machine's
  // cells would wrap.
  const int64_t word = f(v[0] * 256 + v[1]) & 65535;
  return {Written({word >> 8, word & 255, 0, 0}), {}};
}

// The constant is given twice, as text in the call for the program and as k for the expected
// value, and the two must be the same.
Routine AddConstantWord(const char* name, const char* call, int64_t k) {
  return {name, call, {"h", "l"}, {"h", "l"}, WordSingles(), [k](const Values& v) {
            // With 65535 and k = 255 the sum 65790 wraps to 254, so the cells are 0 and 254.
            const int64_t word = (v[0] * 256 + v[1] + k) & 65535;
            return Outcome{Written({word >> 8, word & 255}), {}};
          }};
}

// Eight digits with the leading zeros kept: 3 gives 00000011.
std::string Binary(int64_t v) {
  std::string bits;
  for (int i = 7; i >= 0; --i) bits += ((v >> i) & 1) != 0 ? '1' : '0';
  return bits;
}

// Two digits for a value from 0 to 255; 200 is 12 * 16 + 8 and gives "c8". A larger value would
// index past the digits.
std::string Hex(int64_t v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  return {kDigits[v >> 4], kDigits[v & 15]};
}

// Number lists that end with a 0 for readsum: none, one, edges, a 16-bit carry.
const std::vector<Values> kLists = {{0},
                                    {5, 0},
                                    {255, 0},
                                    {255, 1, 0},
                                    {200, 100, 3, 0},
                                    {255, 255, 255, 255, 0},
                                    {1, 2, 3, 4, 5, 6, 0}};

// The list must end with a 0, which stops the loop and is not counted. For 200, 100, 3 the sum is
// 303: high cell 1, low cell 47, count 3. The cost gets the whole sum as s, not its low cell.
Outcome ReadSum(const Values& v) {
  int64_t sum = 0;
  int64_t count = 0;
  for (size_t i = 0; v[i] != 0; ++i) sum += v[i], ++count;
  return {Written({sum >> 8 & 255, sum & 255, count}), {{"k", count}, {"s", sum}}};
}

INSTANTIATE_TEST_SUITE_P(
    Table, Library,
    testing::Values(
        Routine{"Drain",
                "drain a b",
                {"a", "b"},
                {"a", "b"},
                kBytePairs,
                [](const Values& v) {
                  // The sum wraps as a cell does: 100 and 200 leave 44 in b, and a is emptied.
                  return Outcome{Written({0, (v[0] + v[1]) & 255}), {}};
                }},
        Routine{"Move",
                "move a b",
                {"a", "b"},
                {"a", "b"},
                kBytePairs,
                [](const Values& v) {
                  // What b held before is replaced, not added to.
                  return Outcome{Written({0, v[0]}), {}};
                }},
        Routine{"Add",
                "add a b t",
                {"a", "b"},
                {"a", "b", "t"},
                kBytePairs,
                [](const Values& v) {
                  return Outcome{Written({v[0], (v[0] + v[1]) & 255, 0}), {}};
                }},
        Routine{"Sub",
                "sub a b t",
                {"a", "b"},
                {"a", "b", "t"},
                kBytePairs,
                [](const Values& v) {
                  // a is taken from b: with a = 3 and b = 1 the result is -2, which wraps to 254.
                  return Outcome{Written({v[0], (v[1] - v[0]) & 255, 0}), {}};
                }},
        Routine{"Copy",
                "copy a b t",
                {"a", "b"},
                {"a", "b", "t"},
                kBytePairs,
                [](const Values& v) {
                  return Outcome{Written({v[0], v[0], 0}), {}};
                }},
        Routine{"FlagAdd",
                "fadd f b t",
                {"f", "b"},
                {"f", "b", "t"},
                Pairs({0, 1}, {0, 9, 255}),
                [](const Values& v) {
                  return Outcome{Written({v[0], (v[0] + v[1]) & 255, 0}), {}};
                }},
        Routine{"Not",
                "not f t",
                {"f"},
                {"f", "t"},
                Singles({0, 1}),
                [](const Values& v) {
                  // t is not read in, so it starts at 0 and must be 0 again after the call.
                  return Outcome{Written({1 - v[0], 0}), {}};
                }},
        Routine{"And",
                "and a b r t u",
                {"a", "b"},
                {"a", "b", "r", "t", "u"},
                kFlagPairs,
                [](const Values& v) {
                  return Outcome{Written({v[0], v[1], v[0] & v[1], 0, 0}), {}};
                }},
        Routine{"Or",
                "or a b r t",
                {"a", "b"},
                {"a", "b", "r", "t"},
                kFlagPairs,
                [](const Values& v) {
                  return Outcome{Written({v[0], v[1], v[0] | v[1], 0}), {}};
                }},
        Routine{"NonZero",
                "nonzero x f t",
                {"x", "f"},
                {"x", "f", "t"},
                Pairs(kBytes, {0, 9}),
                [](const Values& v) {
                  // The table starts f at 0 and at 9, so a result merely added to the old value
                  // would show.
                  return Outcome{Written({v[0], v[0] != 0 ? 1 : 0, 0}), {}};
                }},
        Routine{"Equal",
                "eq a b r t u",
                {"a", "b"},
                {"a", "b", "r", "t", "u"},
                kBytePairs,
                [](const Values& v) {
                  return Outcome{Written({v[0], v[1], v[0] == v[1] ? 1 : 0, 0, 0}), {}};
                }},
        Routine{"Less",
                "lt a b r w",
                {"a", "b"},
                {"a", "b", "r"},
                kBytePairs,
                [](const Values& v) {
                  return Outcome{Written({v[0], v[1], v[0] < v[1] ? 1 : 0}), {}};
                }},
        Routine{"Half",
                "half x q p s",
                {"x", "q"},
                {"x", "q", "p", "s"},
                Pairs(kBytes, {0, 9}),
                [](const Values& v) {
                  // The half is added to q while p takes the remainder: x = 255 and q = 9 give 136
                  // and 1, with x used up.
                  return Outcome{Written({0, (v[1] + v[0] / 2) & 255, v[0] % 2, 0}), {}};
                }},
        Routine{"Multiply",
                "mul a b p t u",
                {"a", "b", "p"},
                {"a", "b", "p", "t", "u"},
                [] {
                  // p starts at 77, so the product has to replace it and not add to it.
                  std::vector<Values> table;
                  table.reserve(kBytePairs.size());
                  for (const Values& pair : kBytePairs)
                    table.push_back({pair[0], pair[1], 77});
                  return table;
                }(),
                [](const Values& v) {
                  return Outcome{Written({v[0], v[1], (v[0] * v[1]) & 255, 0, 0}), {}};
                }},
        Routine{"DivMod",
                "divmod n d q r w",
                {"n", "d"},
                {"n", "d", "q", "r"},
                kBytePairs,
                [](const Values& v) {
                  // Dividing by 0 is defined here as quotient 0 and remainder n, and the test
                  // avoids the C++ division for it. The quotient is passed on as q because the
                  // cost depends on it and it is not among the cells read.
                  const int64_t q = v[1] == 0 ? 0 : v[0] / v[1];
                  const int64_t r = v[1] == 0 ? v[0] : v[0] % v[1];
                  return Outcome{Written({v[0], v[1], q, r}), {{"q", q}}};
                }},
        Routine{"AddWords",
                "addw ah al bh bl w",
                {"ah", "al", "bh", "bl"},
                {"ah", "al", "bh", "bl"},
                WordPairs(),
                [](const Values& v) {
                  const int64_t sum = (v[0] * 256 + v[1] + v[2] * 256 + v[3]) & 65535;
                  return Outcome{Written({sum >> 8, sum & 255, v[2], v[3]}), {}};
                }},
        Routine{"SubtractWords",
                "subw ah al bh bl w",
                {"ah", "al", "bh", "bl"},
                {"ah", "al", "bh", "bl"},
                WordPairs(),
                [](const Values& v) {
                  // 0 less 1 is -1, which wraps to 65535, cells 255 and 255; the second word stays
                  // as it was.
                  const int64_t diff = (v[0] * 256 + v[1] - v[2] * 256 - v[3]) & 65535;
                  return Outcome{Written({diff >> 8, diff & 255, v[2], v[3]}), {}};
                }},
        Routine{"HalveWord",
                "halfw h l p w",
                {"h", "l"},
                {"h", "l", "p"},
                WordSingles(),
                [](const Values& v) {
                  // The remainder goes to p: 257 gives 128, cells 0 and 128, with p = 1.
                  const int64_t word = v[0] * 256 + v[1];
                  return Outcome{Written({word / 2 >> 8, word / 2 & 255, word % 2}), {}};
                }},
        Routine{"PrintWord",
                "printw h l w",
                {"h", "l"},
                {"h", "l"},
                WordSingles(),
                [](const Values& v) {
                  // No blank parts the routine's own output from the first cell written after it,
                  // so 257 reads "2571 1 ".
                  return Outcome{
                      std::to_string(v[0] * 256 + v[1]) + Written({v[0], v[1]}), {}};
                }},
        Routine{"IncrementWord",
                "incw h l t u",
                {"h", "l"},
                {"h", "l", "t", "u"},
                WordSingles(),
                [](const Values& v) {
                  return WordChanged(v, [](int64_t w) { return w + 1; });
                }},
        Routine{"DecrementWord",
                "decw h l t u",
                {"h", "l"},
                {"h", "l", "t", "u"},
                WordSingles(),
                [](const Values& v) {
                  return WordChanged(v, [](int64_t w) { return w - 1; });
                }},
        AddConstantWord("AddOneToWord", "addwc h l 1 w", 1),
        AddConstantWord("AddTwoToWord", "addwc h l 2 w", 2),
        AddConstantWord("AddMostToWord", "addwc h l 255 w", 255),
        Routine{"NonZeroWord",
                "nonzerow h l f t",
                {"h", "l", "f"},
                {"h", "l", "f", "t"},
                [] {
                  std::vector<Values> table;
                  for (const Values& w : WordSingles()) {
                    // Each word is tried with f at 0 and at 9, since the answer must replace what
                    // f held.
                    for (const int64_t f : {0, 9}) table.push_back({w[0], w[1], f});
                  }
                  return table;
                }(),
                [](const Values& v) {
                  // The sum is taken in 64 bits and cannot wrap, so it is 0 only when both cells
                  // are.
                  return Outcome{Written({v[0], v[1], v[0] + v[1] != 0 ? 1 : 0, 0}), {}};
                }},
        Routine{"EqualWords",
                "eqw ah al bh bl r w",
                {"ah", "al", "bh", "bl", "r"},
                {"ah", "al", "bh", "bl", "r"},
                [] {
                  std::vector<Values> table = WordPairs();
                  // r starts at 9, so a routine that left it alone would fail for equal and
                  // unequal words alike.
                  for (Values& row : table) row.push_back(9);
                  return table;
                }(),
                [](const Values& v) {
                  const bool same = v[0] == v[2] && v[1] == v[3];
                  return Outcome{Written({v[0], v[1], v[2], v[3], same ? 1 : 0}), {}};
                }},
        Routine{"PrintBinary",
                "printbin x w",
                {"x"},
                {"x"},
                Singles(kBytes),
                [](const Values& v) {
                  // The eight digits are followed at once by x itself, which must be unchanged: 3
                  // gives "000000113 ".
                  return Outcome{Binary(v[0]) + Written({v[0]}), {}};
                }},
        Routine{"PrintHex",
                "printhex x w",
                {"x"},
                {"x"},
                Singles(kBytes),
                [](const Values& v) {
                  return Outcome{Hex(v[0]) + Written({v[0]}), {}};
                }},
        Routine{"ReadSum", "readsum h l n w", {}, {"h", "l", "n"}, kLists, ReadSum}),
    [](const auto& p) { return std::string(p.param.name); });

// readstack leaves the data pointer where no cell name reaches it, so it is
// run with printstack, which writes the numbers back in reverse.
class Stack : public testing::TestWithParam<Values> {};

// Checks the output, the cells left behind and the steps of both routines. The list of a lone 0
// stacks nothing, so "end" is all that is printed.
TEST_P(Stack, WritesTheNumbersReadInReverseAndKeepsToItsCost) {
  const Values& list = GetParam();
  // readstack is on line 3 and printstack on line 4.
  const std::string source =
      "include \"std.hda\"\ncell b 0\nreadstack b\nprintstack\nprint \"end\"\nhalt\n";
  Counted counted;
  std::string err;
  ASSERT_TRUE(AssembleCounted(source, &counted, &err)) << err;
  CountedRun run = RunCounted(counted, list);
  const size_t count = list.size() - 1;  // the 0 is not stacked
  const int64_t k = static_cast<int64_t>(count);
  std::string expected;
  // Counts down over an unsigned index: i is compared before it is lowered, so the body sees count
  // - 1 to 0, and an empty list does not enter it.
  for (size_t i = count; i-- > 0;) expected += std::to_string(list[i]) + "\n";
  EXPECT_TRUE(run.halted);
  EXPECT_EQ(run.output, expected + "end");
  // The numbers stay, and the cells between them are 0 again.
  for (size_t i = 0; i < count; ++i) {
    // b is the cell at the initial data pointer. The numbers sit on every second cell from 2 on,
    // so the first is at 2, the second at 4, each with a 0 after it.
    const int64_t at = kInitialDataPointer + 2 + 2 * static_cast<int64_t>(i);
    EXPECT_EQ(ReadCell(run.machine, at), list[i]) << i;
    EXPECT_EQ(ReadCell(run.machine, at + 1), 0) << i;
  }
  EXPECT_LE(run.stepsOnLine[3], Cost(DocumentOf("readstack"), {{"k", k}}));
  EXPECT_LE(run.stepsOnLine[4], Cost(DocumentOf("printstack"), {{"k", k}}));
}

// A bound far above the steps of the longest list would say little.
TEST(Stack, BoundsAreNearTheStepsTaken) {
  // Six numbers before the closing 0, which is the k of 6 below.
  const Values list = {255, 1, 128, 7, 200, 9, 0};
  Counted counted;
  std::string err;
  ASSERT_TRUE(AssembleCounted("include \"std.hda\"\ncell b 0\nreadstack b\nprintstack\nhalt\n",
                              &counted, &err))
      << err;
  CountedRun run = RunCounted(counted, list);
  const Names names = {{"k", 6}};
  EXPECT_GE(2 * run.stepsOnLine[3], Cost(DocumentOf("readstack"), names));
  EXPECT_GE(2 * run.stepsOnLine[4], Cost(DocumentOf("printstack"), names));
}

// The same lists as readsum's serve here, since readstack also stops at a 0 and does not keep it.
INSTANTIATE_TEST_SUITE_P(Lists, Stack, testing::ValuesIn(kLists));

}  // namespace
}  // namespace hexdelta
