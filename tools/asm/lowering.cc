#include "asm/lowering.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "asm/suggest.h"
#include "core/machine.h"
#include "core/opcodes.h"

namespace hexdelta {
namespace {

// What is known of the cells, by offset in the current frame.
struct CellValues {
  bool othersZero = false;  // cells not listed hold 0; else nothing is known of them
  std::map<int64_t, std::optional<uint8_t>> listed;
};

std::optional<uint8_t> ValueAt(const CellValues& values, int64_t offset) {
  const auto it = values.listed.find(offset);
  if (it != values.listed.end()) return it->second;
  if (values.othersZero) return uint8_t{0};
  return std::nullopt;
}

// What holds on both of two ways that meet.
CellValues Join(const CellValues& a, const CellValues& b) {
  CellValues joined;
  joined.othersZero = a.othersZero && b.othersZero;
  for (const CellValues* side : {&a, &b}) {
    for (const auto& entry : side->listed) {
      const std::optional<uint8_t> x = ValueAt(a, entry.first);
      joined.listed[entry.first] = x == ValueAt(b, entry.first) ? x : std::nullopt;
    }
  }
  return joined;
}

// A frame is a stretch of code over which the assembler follows the data
// pointer; a new one begins where it loses track.
struct LostTrack {
  SourcePoint at;
  bool byLoop = false;  // else by a raw jump, bracket, reversal or digit
};

struct NamedCell {
  int32_t frame = 0;
  int64_t offset = 0;
  int64_t order = 0;  // declarations before it
};

struct AtUse {
  SourcePoint at;
  std::string name;
  int64_t order = 0;  // of the declaration it reaches
};

// A "while" being walked for the first time.
struct OpenLoop {
  int32_t frame = 0;
  int64_t offset = 0;
  int64_t order = 0;  // declarations before the loop
  SourcePoint at;
  std::set<int64_t> touched;  // offsets whose cells the body may change
  bool everything = false;    // or any cell at all
  bool halts = false;         // the body holds a halt, where the run may end
  std::vector<AtUse> uses;
};

struct LoopSummary {
  bool balanced = true;  // every turn starts where the loop began
  std::set<int64_t> touched;
};

struct Lowering {
  bool emit = false;  // the second walk, which writes the units
  std::unordered_map<const AsmUnit*, LoopSummary> loops;  // from the first walk
  std::vector<AsmDiagnostic>* errors = nullptr;
  int32_t frame = 0;
  int64_t offset = 0;
  std::vector<LostTrack> lost;  // lost[f - 1] began frame f
  std::map<std::string, NamedCell> names;
  int64_t declarations = 0;
  // Each "cell" unit where it was first met, in the order met.
  std::vector<const AsmUnit*> declared;
  std::unordered_map<const AsmUnit*, NamedCell> declaredAt;
  std::vector<OpenLoop> open;
  CellValues values;
  int64_t units = 0;
  bool tooLong = false;
  int depth = 0;  // loops around the one being lowered, in the second walk
  // Causes reported, so that each is reported once.
  std::set<std::string> unknownNames;
  std::set<int32_t> lostFramesTold;
  int64_t recoveries = 0;  // failed "at"s after which the pointer was placed
};

// Placing the pointer after a failed "at" walks the cells; past this many a
// text of so many mistakes is read on without it.
constexpr int64_t kMostRecoveries = 100;

// A loop may walk its body again when a hope about its cells fails, at most
// kHopefulWalks times plus once without hopes; only the outer loops hope, so
// that deep nests stay linear.
constexpr int kHopefulDepth = 3;
constexpr int kHopefulWalks = 2;

// The declared name close to `name`, as the map holds it, else "".
std::string MeantName(const std::string& name, const std::map<std::string, NamedCell>& names) {
  // Only names from the same expansion, or from none, are in view.
  const std::string_view suffix = std::string_view(name).substr(ShownName(name).size());
  std::vector<std::string_view> candidates;
  for (const auto& entry : names) {
    const std::string_view known = entry.first;
    if (known.substr(ShownName(known).size()) == suffix) candidates.push_back(ShownName(known));
  }
  const std::string best = ClosestWord(ShownName(name), candidates);
  return best.empty() ? "" : best + std::string(suffix);
}

// ", did you mean 'x'?" for a declared name close to `name`, else "".
std::string DidYouMean(const std::string& name, const std::map<std::string, NamedCell>& names) {
  const std::string meant = MeantName(name, names);
  return meant.empty() ? "" : "; did you mean '" + std::string(ShownName(meant)) + "'?";
}

void Fail(Lowering& w, SourcePoint at, std::string message) {
  w.errors->push_back(DiagnosticAt(at, std::move(message)));
}

std::string Place(SourcePoint at) {
  return std::to_string(at.line) + ":" + std::to_string(at.column);
}

// False, with one report, once the lowered program grows past the limit.
bool Room(Lowering& w, SourcePoint at, int64_t count) {
  if (w.units + count <= kMaxUnits) {
    w.units += count;
    return true;
  }
  if (!w.tooLong) Fail(w, at, TooLongMessage());
  w.tooLong = true;
  return false;
}

void Emit(Lowering& w, std::vector<AsmUnit>* out, AsmUnit unit) {
  if (out == nullptr || !Room(w, unit.at, 1)) return;
  out->push_back(std::move(unit));
}

AsmUnit Instruction(Opcode opcode, SourcePoint at) {
  AsmUnit unit;
  unit.opcode = static_cast<int>(opcode);
  unit.at = at;
  return unit;
}

AsmUnit Constant(const CellChange& change, SourcePoint at) {
  AsmUnit unit;
  unit.kind = UnitKind::kConstant;
  unit.change = change;
  unit.at = at;
  return unit;
}

// The current cell may change.
void Touch(Lowering& w) {
  if (w.open.empty()) return;
  OpenLoop& loop = w.open.back();
  if (loop.frame == w.frame) {
    loop.touched.insert(w.offset);
  } else {
    loop.everything = true;
  }
}

void SetValue(Lowering& w, std::optional<uint8_t> value) {
  w.values.listed[w.offset] = value;
}

void LoseTrack(Lowering& w, SourcePoint at, bool byLoop) {
  w.lost.push_back({at, byLoop});
  w.frame = static_cast<int32_t>(w.lost.size());
  w.offset = 0;
  w.values = {};
  if (!w.open.empty()) w.open.back().everything = true;
}

[[gnu::noinline]] void SetCell(Lowering& w, uint8_t value, SourcePoint at,
                               std::vector<AsmUnit>* out) {
  Touch(w);
  const std::optional<uint8_t> now = ValueAt(w.values, w.offset);
  SetValue(w, value);
  if (now.has_value()) {
    if (*now != value) Emit(w, out, Constant({true, *now, true, value}, at));
    return;
  }
  // Straight-line doubling reaches any value from any other, and a loop
  // clears the cell first; the digit choice takes the shorter.
  AsmUnit choice;
  choice.kind = UnitKind::kChoice;
  choice.at = at;
  choice.alternatives.push_back({Constant({false, 0, true, value}, at)});
  AsmUnit clear;
  clear.kind = UnitKind::kLoop;
  clear.at = at;
  clear.endAt = at;
  clear.body.push_back(Instruction(Opcode::kDecrement, at));
  choice.alternatives.push_back({clear});
  if (value != 0)
    choice.alternatives.back().push_back(Constant({true, 0, true, value}, at));
  Emit(w, out, std::move(choice));
}

[[gnu::noinline]] void MoveBy(Lowering& w, int64_t delta, SourcePoint at,
                              std::vector<AsmUnit>* out) {
  w.offset += delta;
  const int64_t count = delta < 0 ? -delta : delta;
  if (out == nullptr || !Room(w, at, count)) return;
  const Opcode move = delta < 0 ? Opcode::kLeft : Opcode::kRight;
  for (int64_t i = 0; i < count; ++i) out->push_back(Instruction(move, at));
}

std::string LostTrackText(const LostTrack& lost) {
  return "the assembler lost track of the data pointer at " + Place(lost.at) +
         (lost.byLoop ? ", a loop that does not bring it back to where it began"
                      : ", a raw jump, bracket, reversal or digit");
}

// The offset of the cell `name` in the current frame, or none after a report.
std::optional<int64_t> FindCell(Lowering& w, const std::string& name, SourcePoint at) {
  const auto it = w.names.find(name);
  if (it == w.names.end()) {
    if (!w.unknownNames.insert(name).second) return std::nullopt;  // told already
    const std::string shown(ShownName(name));
    Fail(w, at,
         "no cell named '" + shown + "' is declared before this (declare it with 'cell " +
             shown + " OFFSET')" +
             (w.unknownNames.size() <= kMostSuggestions ? DidYouMean(name, w.names) : ""));
    return std::nullopt;
  }
  const NamedCell& cell = it->second;
  if (cell.frame != w.frame) {
    if (!w.lostFramesTold.insert(w.frame).second) return std::nullopt;  // told already
    Fail(w, at,
         "cannot find '" + std::string(ShownName(name)) +
             "' from here: " + LostTrackText(w.lost[static_cast<size_t>(w.frame) - 1]));
    return std::nullopt;
  }
  if (!w.open.empty()) w.open.back().uses.push_back({at, name, cell.order});
  return cell.offset;
}

void MoveTo(Lowering& w, const AsmUnit& unit, std::vector<AsmUnit>* out) {
  const std::optional<int64_t> offset = FindCell(w, unit.name, unit.at);
  if (offset.has_value()) {
    MoveBy(w, *offset - w.offset, unit.at, out);
    return;
  }
  // After the report the pointer is taken to be on the cell meant, so that a
  // later mistake is told as it stands: the named cell where track of it was
  // lost, or the one "did you mean" names.
  auto cell = w.names.find(unit.name);
  if (cell == w.names.end() && w.recoveries < kMostRecoveries) {
    cell = w.names.find(MeantName(unit.name, w.names));
  }
  if (cell == w.names.end() || w.recoveries == kMostRecoveries) return;
  ++w.recoveries;
  const NamedCell meant = cell->second;
  if (meant.frame != w.frame) {
    // The cells and loops of the cell's frame join the current one, each where
    // it stands from the cell.
    const int64_t shift = w.offset - meant.offset;
    for (auto& entry : w.names) {
      if (entry.second.frame != meant.frame) continue;
      entry.second.frame = w.frame;
      entry.second.offset += shift;
    }
    for (OpenLoop& loop : w.open) {
      if (loop.frame != meant.frame) continue;
      loop.frame = w.frame;
      loop.offset += shift;
    }
    return;
  }
  MoveBy(w, meant.offset - w.offset, unit.at, out);
}

void Walk(Lowering& w, const std::vector<AsmUnit>& units, std::vector<AsmUnit>* out);

[[gnu::noinline]] void CheckBodyStart(Lowering& w, const std::vector<AsmUnit>& body) {
  // The loop's own halt mark runs just before the body, and padding may be
  // empty.
  for (const AsmUnit& unit : body) {
    if (unit.kind == UnitKind::kPad) continue;
    if (unit.kind == UnitKind::kInstruction &&
        unit.opcode == static_cast<int>(Opcode::kHalt))
      Fail(w, unit.at, "a loop body cannot begin with '_'");
    return;
  }
}

// Loops nest up to AsmOptions::maxDepth deep and the walk recurses through them, so
// the recursion keeps its frames small: the work of a loop lives on the heap,
// and what does not recurse stays out of line.
struct LoopWork {
  AsmUnit loop;
  CellValues after;
  CellValues end;
  std::map<int64_t, uint8_t> restored;
  std::map<int64_t, uint8_t> hoped;
  std::map<int64_t, uint8_t> held;
};

// A loop whose turns start in different places, with an "at" inside for a
// cell from before it, is one mistake, and its place to fix is the "end".
// True when it reported one.
[[gnu::noinline]] bool ReportLostUses(Lowering& w, const OpenLoop& loop, const AsmUnit& unit) {
  for (const AtUse& use : loop.uses) {
    if (use.order >= loop.order) continue;
    std::string where = "the data pointer is not where 'while' found it";
    if (w.frame == loop.frame) {
      const int64_t by = w.offset - loop.offset;
      const int64_t cells = by < 0 ? -by : by;
      where = "the data pointer is " + std::to_string(cells) +
              (cells == 1 ? " cell " : " cells ") + (by < 0 ? "left" : "right") +
              " of where 'while' found it";
    }
    Fail(w, unit.endAt,
         "the loop's turns start in different places: at 'end' " + where + ", so 'at " +
             std::string(ShownName(use.name)) + "' at " + Place(use.at) +
             " cannot find its cell");
    w.errors->push_back(DiagnosticAt(unit.at, "the loop begins here", AsmSeverity::kNote));
    return true;
  }
  return false;
}

[[gnu::noinline]] void OpenFirstWalk(Lowering& w, const AsmUnit& unit) {
  OpenLoop loop;
  loop.frame = w.frame;
  loop.offset = w.offset;
  loop.order = w.declarations;
  loop.at = unit.at;
  w.open.push_back(std::move(loop));
}

[[gnu::noinline]] void CloseFirstWalk(Lowering& w, const AsmUnit& unit) {
  OpenLoop loop = std::move(w.open.back());
  w.open.pop_back();
  bool balanced = w.frame == loop.frame && w.offset == loop.offset && !loop.everything;
  if (!balanced && ReportLostUses(w, loop, unit)) {
    // What follows is read as if the loop ended where it began, as it will
    // once fixed, so that nothing after it is blamed for it.
    w.frame = loop.frame;
    w.offset = loop.offset;
    balanced = true;
  } else if (!balanced) {
    LoseTrack(w, unit.at, true);
  }
  if (balanced && loop.touched.count(loop.offset) == 0 && !loop.everything && !loop.halts) {
    w.errors->push_back(DiagnosticAt(
        unit.at,
        "the loop's body never changes the cell it tests, so once it runs it never ends",
        AsmSeverity::kWarning));
  }
  if (loop.halts && !w.open.empty()) w.open.back().halts = true;
  if (balanced && !w.open.empty()) {
    OpenLoop& outer = w.open.back();
    outer.touched.insert(loop.touched.begin(), loop.touched.end());
    outer.uses.insert(outer.uses.end(), loop.uses.begin(), loop.uses.end());
  }
  Touch(w);
  LoopSummary& summary = w.loops[&unit];
  summary.balanced = balanced;
  summary.touched = std::move(loop.touched);
  SetValue(w, 0);
}

// The first walk finds whether each turn starts where the loop began and
// which cells the body may change.
[[gnu::noinline]] void FirstWalkOfLoop(Lowering& w, const AsmUnit& unit) {
  OpenFirstWalk(w, unit);
  Walk(w, unit.body, nullptr);
  CloseFirstWalk(w, unit);
}

// What is known at the body's start: the cells it never changes keep their
// values, and so does a cell it always gives back. That is a hope until the
// body, walked on it, ends with the value again; then every turn starts
// with it.
[[gnu::noinline]] void StartOfBody(Lowering& w, const LoopSummary& summary,
                                   LoopWork* work) {
  work->after = w.values;
  for (const int64_t touched : summary.touched) {
    const std::optional<uint8_t> value = ValueAt(work->after, touched);
    // The tested cell goes to 0 in the end, so it is no hope.
    if (value.has_value() && touched != w.offset && summary.balanced &&
        w.depth < kHopefulDepth) {
      work->restored[touched] = *value;
    }
    work->after.listed[touched] = std::nullopt;
  }
  if (!summary.balanced) work->after = {};
  work->hoped = work->restored;
}

// True when the walk just made holds all its hopes; else hopes less.
[[gnu::noinline]] bool HopesHeld(Lowering& w, int walk, LoopWork* work) {
  work->held.clear();
  for (const auto& [cell, value] : work->hoped) {
    if (ValueAt(w.values, cell) == value) work->held[cell] = value;
  }
  if (work->held.size() == work->hoped.size()) return true;  // also with no hopes
  // Hope again for the cells that held, then for none.
  if (walk < kHopefulWalks) {
    work->hoped = work->held;
  } else {
    work->hoped.clear();
  }
  return false;
}

// Whichever walk came last, a cell that ends a turn with its value from
// before the loop has it after the loop too.
[[gnu::noinline]] void AfterLoop(Lowering& w, const LoopSummary& summary, SourcePoint at,
                                 LoopWork* work) {
  if (!summary.balanced) {
    LoseTrack(w, at, true);
  } else {
    work->end = w.values;
    w.values = work->after;
    for (const auto& [cell, value] : work->restored) {
      if (ValueAt(work->end, cell) == value) w.values.listed[cell] = value;
    }
  }
  SetValue(w, 0);
}

[[gnu::noinline]] void SecondWalkOfLoop(Lowering& w, const AsmUnit& unit,
                                        std::vector<AsmUnit>* out) {
  const LoopSummary& summary = w.loops.at(&unit);
  const auto work = std::make_unique<LoopWork>();
  StartOfBody(w, summary, work.get());
  work->loop.kind = UnitKind::kLoop;
  work->loop.at = unit.at;
  work->loop.endAt = unit.endAt;
  const int64_t units = w.units;
  for (int walk = 1;; ++walk) {
    w.values = work->after;
    for (const auto& [cell, value] : work->hoped) w.values.listed[cell] = value;
    work->loop.body.clear();
    w.units = units;
    ++w.depth;
    Walk(w, unit.body, &work->loop.body);
    --w.depth;
    if (HopesHeld(w, walk, work.get())) break;
  }
  AfterLoop(w, summary, unit.at, work.get());
  CheckBodyStart(w, work->loop.body);
  Emit(w, out, std::move(work->loop));
}

[[gnu::noinline]] void ReportIfLost(Lowering& w, SourcePoint at) {
  Fail(w, at,
       "'if' cannot bring the data pointer back to the cell it tests: " +
           LostTrackText(w.lost[static_cast<size_t>(w.frame) - 1]));
}

// A loop on the current cell whose body ends back on it and clears it, so
// that it runs once; `walkBody` lowers what comes before. False when the
// body loses track of the data pointer.
template <typename WalkBody>
bool LowerOnce(Lowering& w, SourcePoint at, SourcePoint endAt, const WalkBody& walkBody,
               std::vector<AsmUnit>* out) {
  const int32_t frame = w.frame;
  const int64_t offset = w.offset;
  const auto work = std::make_unique<LoopWork>();
  work->after = w.values;  // the way that skips the body
  work->after.listed[offset] = 0;
  work->loop.kind = UnitKind::kLoop;
  work->loop.at = at;
  work->loop.endAt = endAt;
  std::vector<AsmUnit>* body = out == nullptr ? nullptr : &work->loop.body;
  walkBody(body);
  if (w.frame != frame) {
    if (!w.emit) ReportIfLost(w, at);
    return false;
  }
  MoveBy(w, offset - w.offset, endAt, body);
  SetCell(w, 0, endAt, body);
  w.values = Join(work->after, w.values);
  if (out == nullptr) return true;
  CheckBodyStart(w, work->loop.body);
  Emit(w, out, std::move(work->loop));
  return true;
}

// Adds the current cell to the cell `delta` away, and clears it.
[[gnu::noinline]] void MoveValue(Lowering& w, int64_t delta, SourcePoint at,
                                 std::vector<AsmUnit>* out) {
  const std::optional<uint8_t> moved = ValueAt(w.values, w.offset);
  Touch(w);
  SetValue(w, 0);
  w.offset += delta;
  const std::optional<uint8_t> there = ValueAt(w.values, w.offset);
  Touch(w);
  SetValue(w, moved.has_value() && there.has_value()
                  ? std::optional<uint8_t>(static_cast<uint8_t>(*moved + *there))
                  : std::nullopt);
  w.offset -= delta;
  AsmUnit loop;
  loop.kind = UnitKind::kLoop;
  loop.at = at;
  loop.endAt = at;
  const int64_t count = delta < 0 ? -delta : delta;
  loop.body.push_back(Instruction(Opcode::kDecrement, at));
  for (const bool outward : {true, false}) {
    if (!outward) loop.body.push_back(Instruction(Opcode::kIncrement, at));
    const Opcode move = (delta < 0) == outward ? Opcode::kLeft : Opcode::kRight;
    for (int64_t i = 0; i < count; ++i) loop.body.push_back(Instruction(move, at));
  }
  Emit(w, out, std::move(loop));
}

// The scratch cell of "if keep" or "else", apart from the tested cell.
std::optional<int64_t> ScratchOffset(Lowering& w, const AsmUnit& unit, SourcePoint at) {
  const std::optional<int64_t> scratch = FindCell(w, unit.name, at);
  if (scratch.has_value() && *scratch == w.offset) {
    Fail(w, at,
         "the scratch cell '" + std::string(ShownName(unit.name)) +
             "' is the cell that 'if' tests");
    return std::nullopt;
  }
  return scratch;
}

// "if keep T": the tested cell moves to T, and the body first moves it back,
// so that a 0 skips the body with the cell still 0.
[[gnu::noinline]] void LowerIfKeep(Lowering& w, const AsmUnit& unit,
                                   std::vector<AsmUnit>* out) {
  const int64_t tested = w.offset;
  const std::optional<int64_t> scratch = ScratchOffset(w, unit, unit.at);
  if (!scratch.has_value()) return;
  const int64_t delta = *scratch - tested;
  MoveValue(w, delta, unit.at, out);
  MoveBy(w, delta, unit.at, out);
  const bool tracked = LowerOnce(
      w, unit.at, unit.endAt,
      [&](std::vector<AsmUnit>* body) {
        MoveValue(w, -delta, unit.at, body);
        MoveBy(w, -delta, unit.at, body);
        Walk(w, unit.body, body);
      },
      out);
  if (tracked) MoveBy(w, -delta, unit.endAt, out);
}

// "if ... else F ...": F is set first, and cleared by the first body, so that
// the second runs when the first did not.
[[gnu::noinline]] void LowerIfElse(Lowering& w, const AsmUnit& unit,
                                   std::vector<AsmUnit>* out) {
  const int64_t tested = w.offset;
  const int32_t frame = w.frame;
  const std::optional<int64_t> flag = ScratchOffset(w, unit, unit.elseAt);
  if (!flag.has_value()) return;
  const int64_t delta = *flag - tested;
  MoveBy(w, delta, unit.at, out);
  SetCell(w, 1, unit.at, out);
  MoveBy(w, -delta, unit.at, out);
  const bool tracked = LowerOnce(
      w, unit.at, unit.elseAt,
      [&](std::vector<AsmUnit>* body) {
        Walk(w, unit.body, body);
        if (w.frame != frame) return;  // LowerOnce reports it
        MoveBy(w, tested + delta - w.offset, unit.elseAt, body);
        SetCell(w, 0, unit.elseAt, body);
      },
      out);
  if (!tracked) return;
  MoveBy(w, delta, unit.elseAt, out);
  if (LowerOnce(
          w, unit.elseAt, unit.endAt,
          [&](std::vector<AsmUnit>* body) { Walk(w, unit.elseBody, body); }, out)) {
    MoveBy(w, -delta, unit.endAt, out);
  }
}

[[gnu::noinline]] void LowerIf(Lowering& w, const AsmUnit& unit,
                               std::vector<AsmUnit>* out) {
  if (unit.keep) {
    LowerIfKeep(w, unit, out);
  } else if (unit.hasElse) {
    LowerIfElse(w, unit, out);
  } else {
    LowerOnce(
        w, unit.at, unit.endAt,
        [&](std::vector<AsmUnit>* body) { Walk(w, unit.body, body); }, out);
  }
}

void LowerInstruction(Lowering& w, const AsmUnit& unit, std::vector<AsmUnit>* out) {
  const std::optional<uint8_t> now = ValueAt(w.values, w.offset);
  switch (static_cast<Opcode>(unit.opcode)) {
    case Opcode::kLeft:
      --w.offset;
      break;
    case Opcode::kRight:
      ++w.offset;
      break;
    case Opcode::kIncrement:
    case Opcode::kDecrement:
    case Opcode::kDouble:
    case Opcode::kRead: {
      Touch(w);
      std::optional<uint8_t> next;
      if (now.has_value() && unit.opcode != static_cast<int>(Opcode::kRead)) {
        const int step = unit.opcode == static_cast<int>(Opcode::kIncrement) ? *now + 1
                         : unit.opcode == static_cast<int>(Opcode::kDecrement)
                             ? *now + 255
                             : *now * 2;
        next = static_cast<uint8_t>(step & 255);
      }
      SetValue(w, next);
      break;
    }
    case Opcode::kWriteNumber:
    case Opcode::kWriteChar:
    case Opcode::kHalt:
      break;
    default:  // brackets, jumps and reversals written raw
      LoseTrack(w, unit.at, false);
      break;
  }
  Emit(w, out, unit);
}

[[gnu::noinline]] void LowerStraight(Lowering& w, const AsmUnit& unit,
                                     std::vector<AsmUnit>* out) {
  const bool halt = unit.kind == UnitKind::kHalt ||
                    (unit.kind == UnitKind::kInstruction &&
                     unit.opcode == static_cast<int>(Opcode::kHalt));
  if (halt && !w.open.empty()) w.open.back().halts = true;
  switch (unit.kind) {
    case UnitKind::kInstruction:
      LowerInstruction(w, unit, out);
      break;
    case UnitKind::kDigit:
      LoseTrack(w, unit.at, false);
      Emit(w, out, unit);
      break;
    case UnitKind::kAdd: {
      const auto amount = static_cast<uint8_t>(unit.number & 255);
      if (amount == 0) break;
      Touch(w);
      const std::optional<uint8_t> now = ValueAt(w.values, w.offset);
      if (now.has_value()) {
        const auto next = static_cast<uint8_t>(*now + amount);
        SetValue(w, next);
        Emit(w, out, Constant({true, *now, true, next}, unit.at));
      } else {
        Emit(w, out, Constant({false, 0, false, amount}, unit.at));
      }
      break;
    }
    case UnitKind::kSet:
      SetCell(w, static_cast<uint8_t>(unit.number), unit.at, out);
      break;
    case UnitKind::kCell:
      w.names[unit.name] = {w.frame, w.offset + unit.number, w.declarations++};
      // A loop's body may be walked again; its first walk's frame is the one
      // the run starts it in.
      if (w.declaredAt.emplace(&unit, w.names[unit.name]).second) w.declared.push_back(&unit);
      break;
    case UnitKind::kAt:
      MoveTo(w, unit, out);
      break;
    default:  // halt, pad
      Emit(w, out, unit);
      break;
  }
}

void Walk(Lowering& w, const std::vector<AsmUnit>& units, std::vector<AsmUnit>* out) {
  for (const AsmUnit& unit : units) {
    if (w.tooLong) return;
    if (unit.kind == UnitKind::kLoop && !w.emit) {
      FirstWalkOfLoop(w, unit);
    } else if (unit.kind == UnitKind::kLoop) {
      SecondWalkOfLoop(w, unit, out);
    } else if (unit.kind == UnitKind::kIf) {
      LowerIf(w, unit, out);
    } else {
      LowerStraight(w, unit, out);
    }
  }
}

}  // namespace

bool LowerUnits(const std::vector<AsmUnit>& units, bool cellsStartZero,
                std::vector<AsmUnit>* lowered, std::vector<AsmCell>* cells,
                std::vector<AsmDiagnostic>* errors) {
  lowered->clear();
  cells->clear();
  const size_t errorsBefore = ErrorCount(*errors);
  Lowering first;
  first.errors = errors;
  first.values.othersZero = cellsStartZero;
  Walk(first, units, nullptr);
  if (ErrorCount(*errors) != errorsBefore) return false;
  Lowering second;
  second.emit = true;
  second.errors = errors;
  second.loops = std::move(first.loops);
  second.values.othersZero = cellsStartZero;
  Walk(second, units, lowered);
  for (const AsmUnit* unit : second.declared) {
    const NamedCell& cell = second.declaredAt.at(unit);
    std::optional<int64_t> address;
    if (cell.frame == 0) address = kInitialDataPointer + cell.offset;
    cells->push_back({unit->name, address});
  }
  return ErrorCount(*errors) == errorsBefore;
}

}  // namespace hexdelta
