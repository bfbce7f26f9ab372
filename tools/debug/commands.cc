// The debugger's commands: gdb's names and short forms, over the debug core.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cell_names.h"
#include "cli/cli.h"
#include "core/tape_view.h"
#include "debugger.h"
#include "trace/tape_text.h"

namespace hexdelta {
namespace {

// Enough for any range a person reads at once.
constexpr uint64_t kMostPrintedCells = 4096;

// Ends in a line end like each line before it; the help command cuts that one off, because `say`
// adds its own.
constexpr char kHelp[] =
    "break LINE|FILE:LINE|@POSITION [if CELL == N]  stop before that step (b)\n"
    "delete [N...]          remove breakpoints and watches, all without N (d)\n"
    "run                    from the start, to the first stop (r)\n"
    "continue [N]           on to the N-th stop (c)\n"
    "step [N]               N steps, or to a stop on the way (s)\n"
    "next                   a step, or a whole loop when the step opens one (n)\n"
    "finish                 on out of the innermost loop (fin)\n"
    "watch CELL             stop after a step that changes the cell\n"
    "print CELL|NAME|A:B    the cell, the named cell, or the cells from A to B (p)\n"
    "display [CELL|A:B]     print this after every stop; alone: print them all\n"
    "info state|breakpoints|loops|tape  (i; info b for breakpoints)\n"
    "backtrace              the loops under way, innermost first (bt)\n"
    "reverse-step [N]       N steps back (rs)\n"
    "reverse-next           a step back, or back over a whole loop (rn)\n"
    "reverse-continue       back to the latest earlier stop (rc)\n"
    "quit                   end the session (q)\n"
    "A CELL is an address, as 38 or [38], or a cell's NAME from the source.\n";

// Any run of whitespace separates, so no word is empty, and a blank line gives no words at all,
// which RunCommand takes as nothing to do.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A `from` at or past the end gives an empty text: "break 12 if" has three words, so joining from
// 3 yields "", which ParseCondition then refuses for want of "==".
std::string Joined(const std::vector<std::string>& words, size_t from) {
  std::string text;
  for (size_t i = from; i < words.size(); ++i) {
    if (i > from) text.push_back(' ');
    text += words[i];
  }
  return text;
}

// The first character alone tells a name from an address: "x1" is a name, while "38", "[38]" and
// "-5" are not. The cast is needed because isalpha is undefined for a negative char other than
// EOF.
bool IsName(const std::string& text) {
  return !text.empty() && std::isalpha(static_cast<unsigned char>(text[0])) != 0;
}

// An address, as 38 or [38], or the name of a cell the source declares.
bool ParseCell(const Debugger& d, std::string text, int64_t* address, std::string* err) {
  if (IsName(text)) {
    if (d.cells.empty()) {
      *err = "no named cells: " + text + " (names come with an assembler source; give an address)";
      return false;
    }
    return FindNamedCell(d.cells, text, address, err);
  }
  // Brackets come off only as a pair, so "[38]" becomes "38" and "[38" goes on whole. The size
  // test comes first because the text can be empty, as from the condition "== 5", and front()
  // needs a character.
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
  }
  if (ParseAddress(text, address)) return true;
  *err = "not a cell: " + text + " (an address, as 38 or [38], or a cell's name)";
  return false;
}

// "x [38]" for a name, "[38]" for an address.
std::string CellLabel(const std::string& written, int64_t address) {
  return (IsName(written) ? written + " " : "") + CellName(address);
}

// An empty result means failure, with `err` set; a success holds at least a " =", so callers test
// the text alone. A ':' anywhere selects the range form, which takes addresses but no names.
std::string PrintCells(const Debugger& d, const std::string& what, std::string* err) {
  int64_t first = 0;
  int64_t last = 0;
  if (what.find(':') != std::string::npos) {
    // The width as unsigned: last - first overflows for ends far apart.
    if (!ParseAddressRange(what, &first, &last) ||
        static_cast<uint64_t>(last) - static_cast<uint64_t>(first) >= kMostPrintedCells) {
      *err = "not a range: " + what + " (A:B with A <= B, at most " +
             std::to_string(kMostPrintedCells) + " cells)";
      return "";
    }
    // The end goes in before the closing bracket: for 38:41, "[38]" becomes "[38:41]". This relies
    // on CellName ending in that bracket.
    std::string text = CellName(first);
    text.insert(text.size() - 1, ":" + std::to_string(last));
    text += " =";
    // By offset, so that a range ending at the last address ends too.
    const uint64_t count = static_cast<uint64_t>(last) - static_cast<uint64_t>(first) + 1;
    for (uint64_t offset = 0; offset < count; ++offset) {
      text.push_back(' ');
      text += std::to_string(PeekCell(d.session.machine, first + static_cast<int64_t>(offset)));
    }
    return text;
  }
  if (!ParseCell(d, what, &first, err)) return "";
  return CellLabel(what, first) + " = " + std::to_string(PeekCell(d.session.machine, first));
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The first position of a line of the file `file` (0 for the source).
bool LinePosition(const Debugger& d, size_t file, int line, int64_t* position) {
  bool found = false;
  for (const SourceLines::Span& span : d.lines.spans) {
    // A line can have several spans and no order is assumed, so all are looked at and the lowest
    // start wins: starts 40 and 12 give 12. *position is read only after a first match has set it,
    // so the caller need not fill it.
    if (span.file != file || span.line != line) continue;
    if (!found || span.firstPosition < *position) *position = span.firstPosition;
    found = true;
  }
  return found;
}

// Whether `name` is `path`, or the end of it after a '/'.
bool NamesPath(const std::string& name, const std::string& path) {
  if (name == path) return true;
  // The '/' test keeps matches to whole path parts: "b.hda" fits "dir/b.hda", whose character 3 is
  // '/', but not "dir/ab.hda". The strict size test comes first, since with equal sizes the index
  // would wrap below 0.
  return path.size() > name.size() && path[path.size() - name.size() - 1] == '/' &&
         path.compare(path.size() - name.size(), name.size(), name) == 0;
}

// The file a FILE of FILE:LINE names: 0 for the source, else 1 + its index
// among the included files. A name that fits more than one is refused.
bool FindSourceFile(const Debugger& d, const std::string& name, size_t* file, std::string* err) {
  std::vector<size_t> fits;
  if (NamesPath(name, d.programName)) fits.push_back(0);
  // The shift by one leaves 0 to the source, the same numbering as the `file` of a span that
  // LinePosition compares.
  for (size_t i = 0; i < d.lines.included.size(); ++i) {
    if (NamesPath(name, d.lines.included[i])) fits.push_back(i + 1);
  }
  if (fits.size() == 1) {
    *file = fits.front();
    return true;
  }
  // Name them all when none fits, else the ones that do.
  const bool none = fits.empty();
  if (none) {
    for (size_t i = 0; i <= d.lines.included.size(); ++i) fits.push_back(i);
  }
  std::string files;
  for (const size_t f : fits) {
    files += (files.empty() ? "" : ", ") +
             (f == 0 ? BaseName(d.programName) : d.lines.included[f - 1]);
  }
  *err = none ? "no source file " + name + " in this program (" + files + ")"
              : name + " names more than one file (" + files + "); give more of its path";
  return false;
}

bool ParseLine(const std::string& text, int* line) {
  uint64_t value = 0;
  // ParseCount already refuses 0, so lines start at 1, and the upper bound is tested before the
  // cast so that no large number turns into another line.
  if (!ParseCount(text, &value) || value > INT32_MAX) return false;
  *line = static_cast<int>(value);
  return true;
}

// Resolves a place in one of three forms: '@' goes straight to a position, a ':' first picks the
// file, and a bare number is a line of the source.
bool ParseBreakPlace(const Debugger& d, const std::string& place, int64_t* position,
                     std::string* err) {
  const int64_t length = d.session.program.codeLength;
  if (!place.empty() && place[0] == '@') {
    // Positions count from 0, so a program of 100 digits takes @0 to @99 and refuses @100. With no
    // digits each position is refused, and the message drops the range, which would read 0 to -1.
    if (!ParseAddress(place.substr(1), position) || *position < 0 || *position >= length) {
      *err = length == 0 ? "the program has no digits"
                         : "not a position of the program: " + place.substr(1) +
                               " (0 to " + std::to_string(length - 1) + ")";
      return false;
    }
    return true;
  }
  std::string lineText = place;
  size_t file = 0;
  // The last ':' splits, so a path may hold one itself: "a:b.hda:12" gives the file "a:b.hda" and
  // the line "12".
  const size_t colon = place.rfind(':');
  if (colon != std::string::npos) {
    if (!FindSourceFile(d, place.substr(0, colon), &file, err)) return false;
    lineText = place.substr(colon + 1);
  }
  int line = 0;
  if (!ParseLine(lineText, &line)) {
    *err = "not a line, FILE:LINE or @POSITION: " + place;
    return false;
  }
  if (!LinePosition(d, file, line, position)) {
    *err = "no digit comes from line " + std::to_string(line) +
           (file == 0 ? "" : " of " + d.lines.included[file - 1]);
    return false;
  }
  return true;
}

// "CELL == N", the words after "if" run together.
bool ParseCondition(const Debugger& d, const std::string& text, CellCondition* condition,
                    std::string* err) {
  // Dropping the blanks makes "[38] == 5" and "[38]==5" one case: "==" is found at 4, "5" after it
  // is the value and "[38]" before it the cell. The value is checked first and must lie in 0 to
  // 255, so the cast to Cell below keeps it whole.
  std::string packed;
  for (const char c : text) {
    if (c != ' ') packed.push_back(c);
  }
  const size_t equals = packed.find("==");
  int64_t value = 0;
  if (equals == std::string::npos || !ParseAddress(packed.substr(equals + 2), &value) ||
      value < 0 || value > 255) {
    *err = "a condition is CELL == N, N from 0 to 255";
    return false;
  }
  if (!ParseCell(d, packed.substr(0, equals), &condition->address, err)) return false;
  condition->value = static_cast<Cell>(value);
  return true;
}

std::string ConditionText(const Breakpoint& b) {
  if (!b.condition) return "";
  return " if " + CellName(b.condition->address) + " == " +
         std::to_string(b.condition->value);
}

std::string SourceSuffix(const Debugger& d, int64_t position) {
  const std::string line = DescribeSourceLine(d.lines, position);
  return line.empty() ? "" : ", " + line;
}

bool ParseCountArgument(const std::vector<std::string>& words, uint64_t* count,
                        std::string* err) {
  *count = 1;
  if (words.size() < 2) return true;
  if (words.size() == 2 && ParseCount(words[1], count)) return true;
  *err = words[0] + " takes one count, a whole number above 0";
  return false;
}

// Each display is kept as the text the user typed and evaluated anew here, so it shows current
// values. Errors are dropped because Dispatch stores a text only after PrintCells has accepted it.
// The number is the place in the list plus one, as Dispatch announced it.
void ShowDisplays(Debugger& d) {
  for (size_t i = 0; i < d.displays.size(); ++i) {
    std::string err;
    d.say(std::to_string(i + 1) + ": " + PrintCells(d, d.displays[i], &err));
  }
}

void ReportStop(Debugger& d, const Stop& stop, bool backward) {
  d.say(DescribeStop(d, stop, backward));
  ShowDisplays(d);
}

// The innermost loop is at the back of the stack, so the index runs from the end: a stack of 3, 10
// prints #0 for position 10 and #1 for position 3. The last line gets no line end, since `say`
// adds it.
std::string LoopLines(const Debugger& d) {
  const std::vector<int64_t>& stack = d.session.machine.loopStack;
  if (stack.empty()) return "No loop under way.";
  std::string text;
  for (size_t i = 0; i < stack.size(); ++i) {
    const int64_t position = stack[stack.size() - 1 - i];
    if (i > 0) text += "\n";
    text += std::string(1, '#') + std::to_string(i) + " position " + std::to_string(position) +
            SourceSuffix(d, position);
  }
  return text;
}

// Breakpoints and watches lie in separate lists but are numbered for one `delete`, so the rows are
// merged and sorted by number: breakpoints 1 and 3 with watch 2 list as 1, 2, 3.
std::string BreakpointLines(const Debugger& d) {
  std::vector<std::pair<int, std::string>> rows;
  for (const Breakpoint& b : d.session.breakpoints) {
    rows.emplace_back(b.number, std::to_string(b.number) + " breakpoint at position " +
                                    std::to_string(b.position) + ConditionText(b) +
                                    SourceSuffix(d, b.position));
  }
  for (const Watch& w : d.session.watches) {
    rows.emplace_back(w.number, std::to_string(w.number) + " watch " +
                                    WatchLabel(d, w.number, w.address) + ", now " +
                                    std::to_string(w.value));
  }
  if (rows.empty()) return "No breakpoints or watches.";
  std::sort(rows.begin(), rows.end());
  std::string text;
  for (const auto& row : rows) text += (text.empty() ? "" : "\n") + row.second;
  return text;
}

bool Info(Debugger& d, const std::vector<std::string>& words, std::string* err) {
  const std::string what = words.size() > 1 ? words[1] : "";
  if (words.size() == 2 && what == "state") {
    d.say(DescribeState(d));
  } else if (words.size() == 2 && (what == "breakpoints" || what == "b")) {
    d.say(BreakpointLines(d));
  } else if (words.size() == 2 && what == "loops") {
    d.say("loops " + std::to_string(d.session.machine.loopStack.size()) + ", skip " +
          std::to_string(d.session.machine.skipDepth));
    if (!d.session.machine.loopStack.empty()) d.say(LoopLines(d));
  } else if (words.size() == 2 && what == "tape") {
    std::string tape = FormatTapeNearPointer(d.session.machine);
    if (!tape.empty() && tape.back() == '\n') tape.pop_back();
    d.say(tape);
  } else {
    *err = "info takes one of state, breakpoints, loops, tape";
    return false;
  }
  return true;
}

// Place and condition are both parsed in full before AddBreakpoint runs, so a refused command
// leaves the session's breakpoints as they were.
bool Break(Debugger& d, const std::vector<std::string>& words, std::string* err) {
  if (words.size() < 2) {
    *err = "break needs a LINE, FILE:LINE or @POSITION";
    return false;
  }
  int64_t position = 0;
  if (!ParseBreakPlace(d, words[1], &position, err)) return false;
  std::optional<CellCondition> condition;
  if (words.size() > 2) {
    if (words[2] != "if") {
      *err = "after the place, break takes only: if CELL == N";
      return false;
    }
    condition.emplace();
    if (!ParseCondition(d, Joined(words, 3), &*condition, err)) return false;
  }
  const int number = AddBreakpoint(d.session, position, condition);
  // back() is the new breakpoint only as long as AddBreakpoint appends to the list.
  d.say("Breakpoint " + std::to_string(number) + " at position " + std::to_string(position) +
        ConditionText(d.session.breakpoints.back()) + SourceSuffix(d, position));
  return true;
}

// Numbers are handled in order and those before a bad one stay deleted: "delete 1 9 2" without a 9
// removes 1, reports 9 and leaves 2.
bool Delete(Debugger& d, const std::vector<std::string>& words, std::string* err) {
  if (words.size() == 1) {
    DeleteAllStopPoints(d.session);
    return true;
  }
  for (size_t i = 1; i < words.size(); ++i) {
    uint64_t number = 0;
    // The bound is tested before the cast, or 4294967297 could come out as 1 and delete the wrong
    // stop point.
    if (!ParseCount(words[i], &number) || number > INT32_MAX ||
        !DeleteStopPoint(d.session, static_cast<int>(number))) {
      *err = "no breakpoint or watch " + words[i];
      return false;
    }
  }
  return true;
}

bool Forward(Debugger& d, const std::vector<std::string>& words, const std::string& name,
             std::string* err) {
  // Only run may start from a halted session, because it goes back to step 0 first.
  if (d.session.halted && name != "run") {
    *err = "the program has halted; go back with reverse-step, or run it again";
    return false;
  }
  uint64_t count = 1;
  Stop stop;
  if (name == "run") {
    if (words.size() > 1) {
      *err = "run takes nothing after it";
      return false;
    }
    GoToStep(d.session, 0);
    stop = d.session.halted ? Stop{StopReason::kHalted} : Continue(d.session, 1);
  } else if (name == "next" || name == "finish") {
    if (words.size() > 1) {
      *err = name + " takes nothing after it";
      return false;
    }
    if (name == "next") {
      stop = Next(d.session);
    } else if (!Finish(d.session, &stop)) {
      *err = "finish: no loop under way";
      return false;
    }
  } else {
    if (!ParseCountArgument(words, &count, err)) return false;
    stop = name == "step" ? StepForward(d.session, count) : Continue(d.session, count);
  }
  ReportStop(d, stop, false);
  return true;
}

// Unlike Forward this does not mind a halted session, since going back is the way out of it.
// Arguments are checked before the place in the run, so a bad count is reported even at step 0.
bool Backward(Debugger& d, const std::vector<std::string>& words, const std::string& name,
              std::string* err) {
  uint64_t count = 1;
  if (name == "reverse-step") {
    if (!ParseCountArgument(words, &count, err)) return false;
  } else if (words.size() > 1) {
    *err = name + " takes nothing after it";
    return false;
  }
  if (d.session.steps == 0) {
    *err = "already at the start of the run";
    return false;
  }
  const Stop stop = name == "reverse-step"   ? ReverseStep(d.session, count)
                    : name == "reverse-next" ? ReverseNext(d.session)
                                             : ReverseContinue(d.session);
  ReportStop(d, stop, true);
  return true;
}

// The full name of a command given by its name or its short form.
std::string CommandName(const std::string& word) {
  // Full names are not listed, so they come back unchanged, as do unknown words, which Dispatch
  // then refuses. A new command with a short form needs a row here, because Dispatch compares full
  // names only.
  static const std::vector<std::pair<const char*, const char*>> kShort = {
      {"b", "break"},         {"d", "delete"},         {"r", "run"},
      {"c", "continue"},      {"s", "step"},           {"n", "next"},
      {"fin", "finish"},      {"p", "print"},          {"i", "info"},
      {"bt", "backtrace"},    {"rs", "reverse-step"},  {"rn", "reverse-next"},
      {"rc", "reverse-continue"}, {"q", "quit"},       {"h", "help"}};
  for (const auto& [shortName, name] : kShort) {
    if (word == shortName) return name;
  }
  return word;
}

bool Dispatch(Debugger& d, const std::vector<std::string>& words, const std::string& name,
              std::string* err) {
  if (name == "break") return Break(d, words, err);
  if (name == "delete") return Delete(d, words, err);
  if (name == "run" || name == "continue" || name == "step" || name == "next" ||
      name == "finish") {
    return Forward(d, words, name, err);
  }
  if (name == "reverse-step" || name == "reverse-next" || name == "reverse-continue") {
    return Backward(d, words, name, err);
  }
  if (name == "watch") {
    int64_t address = 0;
    if (words.size() != 2) {
      *err = "watch takes one cell";
      return false;
    }
    if (!ParseCell(d, words[1], &address, err)) return false;
    const int number = AddWatch(d.session, address);
    // Kept by the watch's number, before the label is made, so that WatchLabel can find the name
    // the user typed; a watch given by address gets no entry.
    if (IsName(words[1])) d.watchNames[number] = words[1];
    d.say("Watch " + std::to_string(number) + " " + WatchLabel(d, number, address) + ", now " +
          std::to_string(PeekCell(d.session.machine, address)));
    return true;
  }
  if (name == "print" || name == "display") {
    if (words.size() == 1 && name == "display") {
      ShowDisplays(d);
      return true;
    }
    if (words.size() != 2) {
      *err = name + " takes one cell or one range A:B";
      return false;
    }
    const std::string text = PrintCells(d, words[1], err);
    if (text.empty()) return false;
    if (name == "print") {
      d.say(text);
    } else {
      d.displays.push_back(words[1]);
      d.say(std::to_string(d.displays.size()) + ": " + text);
    }
    return true;
  }
  if (name == "info") return Info(d, words, err);
  if (name == "backtrace") {
    d.say(LoopLines(d));
    return true;
  }
  if (name == "help") {
    std::string help = kHelp;
    help.pop_back();
    d.say(help);
    return true;
  }
  *err = "unknown command: " + words[0] + " (help lists them)";
  return false;
}

}  // namespace

// False only for quit, which ends the whole session; a refused command is complained about and
// still returns true, so the caller goes on to the next line.
bool RunCommand(Debugger& d, const std::string& line) {
  const std::vector<std::string> words = Words(line);
  if (words.empty()) return true;
  const std::string name = CommandName(words[0]);
  if (name == "quit") return false;
  std::string err;
  if (!Dispatch(d, words, name, &err)) d.complain(err);
  return true;
}

}  // namespace hexdelta
