/*
 * Reads assembly text in one pass and builds a tree of units. ParseAssembly looks at the next
 * character and hands over to a parse function, which moves the shared ParseState past what it
 * takes. Units go to the innermost open block, or to the program when none is open; a block joins
 * its parent only when its "end" is read. Mistakes are collected as diagnostics and reading goes
 * on, so one call can report several. Two flags, for a program too long or nested too deep, keep
 * such a fault from being reported again and again.
 */
#include "asm/syntax.h"

#include <array>
#include <string>

#include "asm/print_text.h"
#include "core/opcodes.h"

namespace hexdelta {
namespace {

struct ParseState {
  std::string_view source;
  size_t next = 0;
  int line = 1;
  int column = 1;
  std::vector<AsmUnit> open;  // loops whose "end" is still to come
  std::vector<AsmUnit>* program = nullptr;
  std::vector<AsmDiagnostic>* errors = nullptr;
  AsmDirectives* directives = nullptr;
  int64_t units = 0;
  bool tooLong = false;
  bool tooDeep = false;
};

bool AtEnd(const ParseState& p) { return p.next >= p.source.size(); }
char Peek(const ParseState& p) { return p.source[p.next]; }

// Needs a character left, as Peek does. All movement through the text goes through here, since
// line and column would otherwise drift from next. Columns count bytes, so a tab is one.
void Advance(ParseState& p) {
  if (Peek(p) == '\n') {
    ++p.line;
    p.column = 1;
  } else {
    ++p.column;
  }
  ++p.next;
}

void Fail(ParseState& p, SourcePoint at, std::string message) {
  p.errors->push_back({at.line, at.column, std::move(message)});
}

// The reference may dangle once p.open grows or shrinks, so ask again after either.
std::vector<AsmUnit>& Current(ParseState& p) {
  return p.open.empty() ? *p.program : p.open.back().body;
}

// False, with one report for the whole text, once the program is too long.
bool Count(ParseState& p, SourcePoint at, int64_t count) {
  p.units += count;
  if (p.units <= kMaxUnits) return true;
  if (!p.tooLong) {
    Fail(p, at,
         "the program is too long (at most " + std::to_string(kMaxUnits) +
             " instructions and loops)");
  }
  p.tooLong = true;
  return false;
}

// A repeat is taken whole or not at all: with 999999 units counted, a count of 2 adds none and
// ends the reading.
void Add(ParseState& p, const AsmUnit& unit, int64_t count) {
  if (!Count(p, unit.at, count)) return;
  for (int64_t i = 0; i < count; ++i) Current(p).push_back(unit);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int SymbolOpcode(char c) {
  // The first entry wins, so "[" and "]" mean 7 and 8, never 13 and 14.
  for (const OpcodeInfo& info : kOpcodeTable) {
    if (info.symbol == c) return info.code;
  }
  return -1;
}

// A decimal number right at the current place, or -1 when there is none;
// values past `limit` come back as limit + 1.
int64_t ReadNumber(ParseState& p, int64_t limit) {
  if (AtEnd(p) || !IsDigit(Peek(p))) return -1;
  int64_t value = 0;
  while (!AtEnd(p) && IsDigit(Peek(p))) {
    value = value * 10 + (Peek(p) - '0');
    // Clamping at each digit keeps the product from overflowing however many digits follow. With
    // limit 15, "100" goes 1, 10, 16, and further digits leave it at 16.
    if (value > limit) value = limit + 1;
    Advance(p);
  }
  return value;
}

void ParseSymbol(ParseState& p, int opcode) {
  AsmUnit unit;
  unit.opcode = opcode;
  unit.at = {p.line, p.column};
  Advance(p);
  const int64_t count = ReadNumber(p, kMaxRepeat);
  // No count at all comes back as -1 and passes; a written 0 does not.
  if (count == 0 || count > kMaxRepeat) {
    Fail(p, unit.at, "a repeat count runs from 1 to " + std::to_string(kMaxRepeat));
    return;
  }
  // A counted "+" or "-" is a constant, which lowering makes short.
  const bool plus = opcode == static_cast<int>(Opcode::kIncrement);
  // "+5" becomes one kAdd unit with number 5 and "-5" one with -5, each counting once towards
  // kMaxUnits. A "+" without a count stays a plain instruction.
  if (count > 0 && (plus || opcode == static_cast<int>(Opcode::kDecrement))) {
    unit.kind = UnitKind::kAdd;
    unit.number = plus ? count : -count;
    Add(p, unit, 1);
    return;
  }
  Add(p, unit, count < 0 ? 1 : count);
}

void ParseOpcodeNumber(ParseState& p) {
  AsmUnit unit;
  unit.at = {p.line, p.column};
  Advance(p);
  const int64_t opcode = ReadNumber(p, 15);
  if (opcode < 0 || opcode > 15) {
    Fail(p, unit.at, "'#' takes an opcode from 0 to 15");
    return;
  }
  unit.opcode = static_cast<int>(opcode);
  Add(p, unit, 1);
}

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void ParseRawDigit(ParseState& p) {
  AsmUnit unit;
  unit.kind = UnitKind::kDigit;
  unit.at = {p.line, p.column};
  Advance(p);
  const int value = AtEnd(p) ? -1 : HexValue(Peek(p));
  if (value < 0) {
    Fail(p, unit.at, "'=' takes one hex digit, 0 to f");
    if (!AtEnd(p) && Peek(p) != '\n') Advance(p);  // one report for "=g", not two
    return;
  }
  Advance(p);
  unit.digit = static_cast<uint8_t>(value);
  Add(p, unit, 1);
  // The digit is already added; the count is reported and eaten here so that the main loop does
  // not report it again.
  if (!AtEnd(p) && IsDigit(Peek(p))) {
    Fail(p, {p.line, p.column}, "a raw digit takes no repeat count");
    ReadNumber(p, kMaxRepeat);
  }
}

void SkipBlanks(ParseState& p) {
  while (!AtEnd(p) && (Peek(p) == ' ' || Peek(p) == '\t')) Advance(p);
}

void ParsePrint(ParseState& p, SourcePoint at) {  // `at`: the word "print"
  SkipBlanks(p);
  std::vector<uint8_t> codes;
  size_t length = 0;
  size_t errorOffset = 0;
  std::string err;
  if (!ReadQuotedText(p.source.substr(p.next), &codes, &length, &errorOffset, &err)) {
    // errorOffset counts from the place after the blanks, so stepping there with Advance makes
    // line and column those of the fault.
    for (size_t i = 0; i < errorOffset; ++i) Advance(p);
    Fail(p, {p.line, p.column}, err);
    // Go on after the text, so that its words are not read as code.
    while (!AtEnd(p) && Peek(p) != '\n' && Peek(p) != '"') Advance(p);
    if (!AtEnd(p) && Peek(p) == '"') Advance(p);
    return;
  }
  // length takes in both quotes. Each code then costs two units of kMaxUnits, so "ab" costs four.
  for (size_t i = 0; i < length; ++i) Advance(p);
  for (const AsmUnit& unit : TextWriting(codes, at)) Add(p, unit, 1);
}

// A cell's name: a letter, then letters and digits. Empty when there is none.
std::string ReadName(ParseState& p) {
  SkipBlanks(p);
  const size_t start = p.next;
  if (AtEnd(p) || !IsWordChar(Peek(p))) return "";
  while (!AtEnd(p) && (IsWordChar(Peek(p)) || IsDigit(Peek(p)))) Advance(p);
  return std::string(p.source.substr(start, p.next - start));
}

void OpenBlock(ParseState& p, UnitKind kind, SourcePoint at) {
  // Once one block is refused, tooDeep stays set and all later openings and ends are ignored,
  // since an "end" could no longer be matched to its block. Other units still land in the
  // innermost block that was open.
  if (p.tooDeep || p.open.size() == kMaxLoopDepth) {
    if (!p.tooDeep) {
      Fail(p, at, "loops nest too deep (at most " + std::to_string(kMaxLoopDepth) + ")");
    }
    p.tooDeep = true;
    return;
  }
  // The result can be ignored: past the limit tooLong is set, and ParseAssembly stops after this
  // word.
  Count(p, at, 1);
  AsmUnit block;
  block.kind = kind;
  block.at = at;
  p.open.push_back(std::move(block));
}

void CloseBlock(ParseState& p, SourcePoint at) {
  if (p.tooDeep) return;  // its "while" was refused
  if (p.open.empty()) {
    Fail(p, at, "'end' without a 'while' or 'if' before it");
    return;
  }
  // The block has to leave the open list before Current is asked, or it would be added to its own
  // body.
  AsmUnit block = std::move(p.open.back());
  p.open.pop_back();
  block.endAt = at;
  Current(p).push_back(std::move(block));
}

void ParseSet(ParseState& p, SourcePoint at) {
  SkipBlanks(p);
  AsmUnit unit;
  unit.kind = UnitKind::kSet;
  unit.at = at;
  unit.number = ReadNumber(p, 255);
  // A missing number arrives as -1 and a number above 255 as 256, so both fail here.
  if (unit.number < 0 || unit.number > 255) {
    Fail(p, at, "'set' takes a value from 0 to 255");
    return;
  }
  Add(p, unit, 1);
}

void ParseCell(ParseState& p, SourcePoint at) {
  AsmUnit unit;
  unit.kind = UnitKind::kCell;
  unit.at = at;
  unit.name = ReadName(p);
  SkipBlanks(p);
  const bool negative = !AtEnd(p) && Peek(p) == '-';
  if (!AtEnd(p) && (Peek(p) == '-' || Peek(p) == '+')) Advance(p);
  // The digits must follow the sign directly. ReadNumber knows no sign, so "cell sum -2" reads 2
  // and stores -2.
  const int64_t offset = ReadNumber(p, kMaxRepeat);
  if (unit.name.empty() || offset < 0) {
    Fail(p, at,
         "'cell' needs a name and an offset from the data pointer, as in 'cell sum 2'");
    return;
  }
  if (offset > kMaxRepeat) {
    Fail(p, at,
         "a cell's offset runs from -" + std::to_string(kMaxRepeat) + " to " +
             std::to_string(kMaxRepeat));
    return;
  }
  unit.number = negative ? -offset : offset;
  Add(p, unit, 1);
}

void ParseAt(ParseState& p, SourcePoint at) {
  AsmUnit unit;
  unit.kind = UnitKind::kAt;
  unit.at = at;
  unit.name = ReadName(p);
  if (unit.name.empty()) {
    Fail(p, at, "'at' needs the name of a cell");
    ReadNumber(p, kMaxRepeat);  // "at 3" is one mistake, not two
    return;
  }
  Add(p, unit, 1);
}

// Words that stand alone: a number right after one is a mistake of its own.
bool TakesNoCount(std::string_view word) {
  return word == "while" || word == "if" || word == "end" || word == "halt" ||
         word == "pad" || word == "clear" || word == "circular";
}

void ParseWord(ParseState& p) {
  const SourcePoint at{p.line, p.column};
  const size_t start = p.next;
  while (!AtEnd(p) && IsWordChar(Peek(p))) Advance(p);
  // The word is cut at the first character that is not a letter, so "set5" is "set" with the value
  // 5, and "halt2" is "halt" with a count to refuse.
  const std::string_view word = p.source.substr(start, p.next - start);
  // Only the count is refused; the word still acts, so a "while3" keeps its "end" matched.
  if (TakesNoCount(word) && !AtEnd(p) && IsDigit(Peek(p))) {
    std::string message(word);
    Fail(p, {p.line, p.column}, "'" + message.append("' takes no repeat count"));
    ReadNumber(p, kMaxRepeat);
  }
  if (word == "while" || word == "if") {
    OpenBlock(p, word == "if" ? UnitKind::kIf : UnitKind::kLoop, at);
  } else if (word == "end") {
    CloseBlock(p, at);
  } else if (word == "print") {
    ParsePrint(p, at);
  } else if (word == "set") {
    ParseSet(p, at);
  } else if (word == "clear") {
    AsmUnit unit;
    unit.kind = UnitKind::kSet;
    unit.at = at;
    Add(p, unit, 1);
  } else if (word == "cell") {
    ParseCell(p, at);
  } else if (word == "at") {
    ParseAt(p, at);
  } else if (word == "circular") {
    // No unit is made, so the word may stand anywhere, even inside a loop.
    p.directives->everyLap = true;
  } else if (word == "halt" || word == "pad") {
    AsmUnit unit;
    unit.kind = word == "halt" ? UnitKind::kHalt : UnitKind::kPad;
    unit.at = at;
    Add(p, unit, 1);
  } else {
    while (!AtEnd(p) && (IsWordChar(Peek(p)) || IsDigit(Peek(p)))) Advance(p);
    Fail(p, at,
         "unknown word '" + std::string(p.source.substr(start, p.next - start)) + "'");
  }
}

void SkipComment(ParseState& p) {
  while (!AtEnd(p) && Peek(p) != '\n') Advance(p);
}

std::string Shown(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x21 && byte < 0x7f) return std::string("'") + c + "'";
  static constexpr char kHex[] = "0123456789abcdef";
  return std::string("byte 0x") + kHex[byte >> 4] + kHex[byte & 15];
}

}  // namespace

std::string_view AsmSpelling(int opcode) {
  static constexpr std::array<char, size_t{2}* kOpcodeCount> kChars = [] {
    // Each symbol sits at twice its code with a zero byte after it, so the one-character view's
    // data also ends like a C string. The array is static, so the view stays valid after the
    // return.
    std::array<char, size_t{2} * kOpcodeCount> chars{};
    for (const OpcodeInfo& info : kOpcodeTable)
      chars[size_t{2} * info.code] = info.symbol;
    return chars;
  }();
  if (opcode == static_cast<int>(Opcode::kBracketAAlt)) return "#13";
  if (opcode == static_cast<int>(Opcode::kBracketBAlt)) return "#14";
  return std::string_view(&kChars[size_t{2} * (static_cast<unsigned>(opcode) & 15U)], 1);
}

bool ParseAssembly(std::string_view source, std::vector<AsmUnit>* units,
                   AsmDirectives* directives, std::vector<AsmDiagnostic>* errors) {
  units->clear();
  // errors is not cleared, so success means that this call added none to it.
  const size_t errorsBefore = errors->size();
  ParseState p;
  p.source = source;
  p.program = units;
  p.errors = errors;
  p.directives = directives;
  // Past the length limit nothing more is kept, so reading stops there.
  while (!AtEnd(p) && !p.tooLong) {
    const char c = Peek(p);
    const int opcode = SymbolOpcode(c);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
      Advance(p);
    } else if (c == ';') {
      SkipComment(p);
    } else if (opcode >= 0) {
      ParseSymbol(p, opcode);
    } else if (c == '#') {
      ParseOpcodeNumber(p);
    } else if (c == '=') {
      ParseRawDigit(p);
    } else if (IsWordChar(c)) {
      ParseWord(p);
    } else if (IsDigit(c)) {
      Fail(p, {p.line, p.column}, "a repeat count must follow its symbol directly");
      ReadNumber(p, kMaxRepeat);
    } else {
      Fail(p, {p.line, p.column}, "unexpected " + Shown(c));
      Advance(p);
    }
  }
  // After either flag, ends were ignored or never read, so blocks left open say nothing about the
  // source.
  if (!p.tooDeep && !p.tooLong) {
    for (const AsmUnit& block : p.open) {
      Fail(p, block.at,
           block.kind == UnitKind::kIf ? "'if' without an 'end'"
                                       : "'while' without an 'end'");
    }
  }
  return errors->size() == errorsBefore;
}

}  // namespace hexdelta
