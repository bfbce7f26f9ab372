#include "asm/digits.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <unordered_map>

#include "asm/loop_shape.h"
#include "asm/padding.h"
#include "core/opcodes.h"

namespace hexdelta {
namespace {

using Costs = std::array<int32_t, 16>;  // by digit
// Any real cost is far below this, and two of them add up without overflow.
constexpr int32_t kNever = std::numeric_limits<int32_t>::max() / 4;

struct Target {
  int digit = 0;
  int32_t cost = kNever;
};
struct Targets {
  std::array<Target, 16> list;
  size_t count = 0;
  const Target* begin() const { return list.data(); }
  const Target* end() const { return list.data() + count; }
};

// What the units need worked out before the choice: per loop, the digits its
// body and closing padding take for each entry digit a (0 and 15); per
// choice, the digits from each digit to each other.
struct Prepared {
  std::unordered_map<const AsmUnit*, std::array<int32_t, 2>> loops;
  std::unordered_map<const AsmUnit*, std::array<Costs, 16>> choices;
};

int32_t PaddingLength(int from, int to) {
  return static_cast<int32_t>(
      PaddingDigits(static_cast<uint8_t>(from), static_cast<uint8_t>(to)).size());
}

size_t EntryIndex(int a) { return a == 0 ? 0 : 1; }

void Add(Targets* t, int digit, int32_t cost) {
  if (digit < 0 || digit > 15 || cost >= kNever) return;
  t->list[t->count++] = {digit, cost};
}

Targets TargetsOf(const AsmUnit& unit, int from, const Prepared& prepared) {
  Targets t;
  switch (unit.kind) {
    case UnitKind::kInstruction:
      Add(&t, from - unit.opcode, 1);
      if (unit.opcode != 0) Add(&t, from + unit.opcode, 1);
      break;
    case UnitKind::kDigit:
      Add(&t, unit.digit, 1);
      break;
    case UnitKind::kHalt:
      // Two halt marks from h go to 15 - h and back to h.
      for (const int h : {0, 15}) Add(&t, h, PaddingLength(from, h) + 2);
      break;
    case UnitKind::kPad:
      for (int to = 0; to < 16; ++to) Add(&t, to, PaddingLength(from, to));
      break;
    case UnitKind::kLoop: {
      const std::array<int32_t, 2>& body = prepared.loops.at(&unit);
      for (const int a : {0, 15}) {
        const int32_t bodyCost = body[EntryIndex(a)];
        if (bodyCost >= kNever) continue;
        Add(&t, LoopShape(kLoopClose, a),
            PaddingLength(from, a) + kLoopHeadLength + bodyCost + 1);
      }
      break;
    }
    case UnitKind::kConstant: {
      const std::array<int32_t, 16> costs = ConstantCosts(unit.change, from);
      for (int to = 0; to < 16; ++to) {
        const int32_t cost = costs[static_cast<size_t>(to)];
        if (cost != kNoConstant) Add(&t, to, cost);
      }
      break;
    }
    case UnitKind::kChoice: {
      const Costs& costs = prepared.choices.at(&unit)[static_cast<size_t>(from)];
      for (int to = 0; to < 16; ++to) Add(&t, to, costs[static_cast<size_t>(to)]);
      break;
    }
    default:  // lowering leaves no other kind
      break;
  }
  return t;
}

// costToGo[i][d]: the fewest digits for units i.. after the digit d.
std::vector<Costs> CostToGo(const std::vector<AsmUnit>& units, const Costs& final,
                            const Prepared& prepared) {
  std::vector<Costs> costToGo(units.size() + 1);
  costToGo.back() = final;
  for (size_t i = units.size(); i-- > 0;) {
    for (int from = 0; from < 16; ++from) {
      int32_t best = kNever;
      for (const Target& t : TargetsOf(units[i], from, prepared)) {
        if (t.cost >= kNever) continue;
        const int32_t rest = costToGo[i + 1][static_cast<size_t>(t.digit)];
        if (rest < kNever && t.cost + rest < best) best = t.cost + rest;
      }
      costToGo[i][static_cast<size_t>(from)] = best;
    }
  }
  return costToGo;
}

// A loop body may end anywhere: padding takes it to the digit before "]".
Costs BodyFinal(int a) {
  Costs final{};
  for (int d = 0; d < 16; ++d) {
    final[static_cast<size_t>(d)] = PaddingLength(d, LoopShape(kLoopBodyEnd, a));
  }
  return final;
}

// Only the digit `to` may end the units.
Costs EndingOn(int to) {
  Costs final;
  final.fill(kNever);
  final[static_cast<size_t>(to)] = 0;
  return final;
}

void Prepare(const std::vector<AsmUnit>& units, Prepared* prepared);

// Out of line, so that the table of costs stays off the frames that recurse
// through nested loops.
[[gnu::noinline]] void PrepareChoice(const AsmUnit& unit, Prepared* prepared) {
  std::array<Costs, 16>& costs = prepared->choices[&unit];
  for (Costs& row : costs) row.fill(kNever);
  for (const std::vector<AsmUnit>& way : unit.alternatives) {
    Prepare(way, prepared);
    for (int to = 0; to < 16; ++to) {
      const Costs toGo = CostToGo(way, EndingOn(to), *prepared)[0];
      for (int from = 0; from < 16; ++from) {
        int32_t& best = costs[static_cast<size_t>(from)][static_cast<size_t>(to)];
        best = std::min(best, toGo[static_cast<size_t>(from)]);
      }
    }
  }
}

void Prepare(const std::vector<AsmUnit>& units, Prepared* prepared) {
  for (const AsmUnit& unit : units) {
    if (unit.kind == UnitKind::kChoice) PrepareChoice(unit, prepared);
    if (unit.kind != UnitKind::kLoop) continue;
    Prepare(unit.body, prepared);
    std::array<int32_t, 2> costs{};
    for (const int a : {0, 15}) {
      costs[EntryIndex(a)] =
          CostToGo(unit.body, BodyFinal(a), *prepared)[0][static_cast<size_t>(a)];
    }
    prepared->loops[&unit] = costs;
  }
}

void Put(const std::vector<uint8_t>& digits, SourcePoint at, std::vector<PlacedDigit>* out) {
  for (const uint8_t d : digits) out->push_back({d, at});
}

int Realise(const std::vector<AsmUnit>& units, int start, const Costs& final,
            const Prepared& prepared, std::vector<PlacedDigit>* out);

void RealiseUnit(const AsmUnit& unit, int from, int to, const Prepared& prepared,
                 std::vector<PlacedDigit>* out) {
  const SourcePoint at = unit.at;
  switch (unit.kind) {
    case UnitKind::kInstruction:
      out->push_back({static_cast<uint8_t>(to), at, Written::kSymbol});
      break;
    case UnitKind::kDigit:
      out->push_back({static_cast<uint8_t>(to), at, Written::kDigit});
      break;
    case UnitKind::kHalt:
      Put(PaddingDigits(static_cast<uint8_t>(from), static_cast<uint8_t>(to)), at, out);
      out->push_back({static_cast<uint8_t>(15 - to), at});
      out->push_back({static_cast<uint8_t>(to), at});
      break;
    case UnitKind::kPad:
      Put(PaddingDigits(static_cast<uint8_t>(from), static_cast<uint8_t>(to)), at, out);
      break;
    case UnitKind::kLoop: {
      const int a = to == LoopShape(kLoopClose, 0) ? 0 : 15;
      Put(PaddingDigits(static_cast<uint8_t>(from), static_cast<uint8_t>(a)), at, out);
      for (const uint8_t d : kLoopHead) out->push_back({LoopShape(d, a), at});
      const int bodyEnd = Realise(unit.body, a, BodyFinal(a), prepared, out);
      Put(PaddingDigits(static_cast<uint8_t>(bodyEnd), LoopShape(kLoopBodyEnd, a)),
          unit.endAt, out);
      out->push_back({static_cast<uint8_t>(to), unit.endAt});
      break;
    }
    case UnitKind::kConstant:
      Put(ConstantDigits(unit.change, from, to), at, out);
      break;
    case UnitKind::kChoice: {
      // The first of the cheapest ways, as the costs were worked out.
      const int32_t best =
          prepared.choices.at(&unit)[static_cast<size_t>(from)][static_cast<size_t>(to)];
      for (const std::vector<AsmUnit>& way : unit.alternatives) {
        if (CostToGo(way, EndingOn(to), prepared)[0][static_cast<size_t>(from)] != best)
          continue;
        Realise(way, from, EndingOn(to), prepared, out);
        break;
      }
      break;
    }
    default:  // lowering leaves no other kind
      break;
  }
}

// Places the units after the digit `start`, the shortest way that ends on a
// digit `final` allows; ties go to the smaller digit. Returns the last digit.
int Realise(const std::vector<AsmUnit>& units, int start, const Costs& final,
            const Prepared& prepared, std::vector<PlacedDigit>* out) {
  const std::vector<Costs> costToGo = CostToGo(units, final, prepared);
  int at = start;
  for (size_t i = 0; i < units.size(); ++i) {
    Target best;
    for (const Target& t : TargetsOf(units[i], at, prepared)) {
      if (t.cost >= kNever) continue;
      const int32_t rest = costToGo[i + 1][static_cast<size_t>(t.digit)];
      if (rest >= kNever) continue;
      if (t.cost + rest < best.cost ||
          (t.cost + rest == best.cost && t.digit < best.digit)) {
        best = {t.digit, t.cost + rest};
      }
    }
    RealiseUnit(units[i], at, best.digit, prepared, out);
    at = best.digit;
  }
  return at;
}

std::string DigitList(const std::array<bool, 16>& digits) {
  std::string text;
  for (int d = 0; d < 16; ++d) {
    if (!digits[static_cast<size_t>(d)]) continue;
    if (!text.empty()) text += ", ";
    text += std::to_string(d);
  }
  return text;
}

std::string Unfollowable(int opcode, const std::array<bool, 16>& before) {
  const std::string low = std::to_string(15 - opcode);
  const std::string high = std::to_string(opcode);
  const std::string needs =
      opcode == 15 ? "0 or 15" : "0 to " + low + " or " + high + " to 15";
  return "no digit decodes to '" + std::string(AsmSpelling(opcode)) + "' (opcode " +
         std::to_string(opcode) + ") here: it needs a previous digit of " + needs +
         ", and the code before it can only leave " + DigitList(before);
}

// Follows the digits reachable from `start` and reports the first unit that
// none of them can take. False when it found one.
bool Diagnose(const std::vector<AsmUnit>& units, std::array<bool, 16> reach,
              const Prepared& prepared, std::vector<AsmDiagnostic>* errors) {
  for (const AsmUnit& unit : units) {
    std::array<bool, 16> next{};
    bool any = false;
    for (int from = 0; from < 16; ++from) {
      if (!reach[static_cast<size_t>(from)]) continue;
      for (const Target& t : TargetsOf(unit, from, prepared)) {
        if (t.cost >= kNever) continue;
        next[static_cast<size_t>(t.digit)] = true;
        any = true;
      }
    }
    if (!any) {
      if (unit.kind == UnitKind::kLoop) {
        std::array<bool, 16> entries{};
        entries[0] = entries[15] = true;
        if (!Diagnose(unit.body, entries, prepared, errors)) return false;
      }
      errors->push_back(DiagnosticAt(unit.at, unit.kind == UnitKind::kInstruction
                                                  ? Unfollowable(unit.opcode, reach)
                                                  : "no choice of digits can place this"));
      return false;
    }
    reach = next;
  }
  return true;
}

// After the starting 0 an instruction's digit is its opcode, and a digit is
// itself; other units may start with any digit.
bool CanComeFirst(const std::vector<AsmUnit>& units, int digit) {
  if (units.empty()) return true;
  const AsmUnit& first = units.front();
  if (first.kind == UnitKind::kInstruction) return first.opcode == digit;
  if (first.kind == UnitKind::kDigit) return first.digit == digit;
  return true;
}

}  // namespace

bool ChooseDigits(const std::vector<AsmUnit>& units, const AsmOptions& options,
                  std::vector<PlacedDigit>* digits, std::vector<AsmDiagnostic>* errors) {
  digits->clear();
  Prepared prepared;
  Prepare(units, &prepared);
  constexpr int kStart = 0;  // the previous nibble before the first step
  if (!options.everyLap) {
    const Costs anyEnd{};
    if (CostToGo(units, anyEnd, prepared)[0][kStart] < kNever) {
      Realise(units, kStart, anyEnd, prepared, digits);
      return true;
    }
  } else {
    // On a later lap the first digit f follows the last digit e instead of
    // 0, so |f - e| must equal f: e is 0 or 2f.
    std::vector<PlacedDigit> best;
    for (int first = 0; first < 16; ++first) {
      if (!CanComeFirst(units, first)) continue;
      Costs final;
      for (int e = 0; e < 16; ++e) {
        final[static_cast<size_t>(e)] = (e == 0 || e == 2 * first) ? 0 : kNever;
      }
      if (CostToGo(units, final, prepared)[0][kStart] >= kNever) continue;
      std::vector<PlacedDigit> placed;
      Realise(units, kStart, final, prepared, &placed);
      if (placed.empty() || placed.front().digit != first) continue;
      if (best.empty() || placed.size() < best.size()) best = std::move(placed);
    }
    if (!best.empty() || units.empty()) {
      *digits = std::move(best);
      return true;
    }
  }
  std::array<bool, 16> start{};
  start[kStart] = true;
  if (Diagnose(units, start, prepared, errors)) {
    errors->push_back(DiagnosticAt(
        units.front().at,
        "no choice of digits lets the first instruction decode the same "
        "after the last one, as every lap asks ('pad' at the end helps)"));
  }
  return false;
}

}  // namespace hexdelta
