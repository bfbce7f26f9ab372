#include "asm/syntax.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "asm/macros.h"
#include "asm/parse_state.h"
#include "asm/print_text.h"
#include "asm/suggest.h"
#include "core/opcodes.h"

namespace hexdelta {
namespace {

}  // namespace

void Fail(ParseState& p, SourcePoint at, std::string message) {
  if (p.quiet) return;
  p.errors->push_back(DiagnosticAt(at, std::move(message)));
}

void Note(ParseState& p, SourcePoint at, std::string message) {
  p.errors->push_back(DiagnosticAt(at, std::move(message), AsmSeverity::kNote));
}

std::string ReadName(ParseState& p) {
  SkipBlanks(p);
  const size_t start = p.r.next;
  if (AtEnd(p) || !IsWordChar(Peek(p))) return "";
  while (!AtEnd(p) && (IsWordChar(Peek(p)) || IsDigit(Peek(p)))) Advance(p);
  // NAME'N: a macro's own cell, as -E writes it.
  if (p.r.next + 1 < p.r.source.size() && Peek(p) == '\'' &&
      IsDigit(p.r.source[p.r.next + 1])) {
    Advance(p);
    while (!AtEnd(p) && IsDigit(Peek(p))) Advance(p);
  }
  return std::string(p.r.source.substr(start, p.r.next - start));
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

namespace {

std::vector<AsmUnit>& Current(ParseState& p) {
  if (p.open.empty()) return *p.program;
  return p.open.back().hasElse ? p.open.back().elseBody : p.open.back().body;
}

// False, with one report for the whole text, once the program is too long.
bool Count(ParseState& p, SourcePoint at, int64_t count) {
  p.units += count;
  if (p.units <= kMaxUnits) return true;
  if (!p.tooLong) Fail(p, at, TooLongMessage());
  p.tooLong = true;
  return false;
}

// A repeat is taken whole or not at all: with 999999 units counted, a count of 2 adds none and
// ends the reading.
void Add(ParseState& p, const AsmUnit& unit, int64_t count) {
  if (!Count(p, unit.at, count)) return;
  for (int64_t i = 0; i < count; ++i) Current(p).push_back(unit);
}


int SymbolOpcode(char c) {
  // The first entry wins, so "[" and "]" mean 7 and 8, never 13 and 14.
  for (const OpcodeInfo& info : kOpcodeTable) {
    if (info.symbol == c) return info.code;
  }
  return -1;
}


// In a macro's body, the argument for a parameter at the current place, which
// must be of `kind`; null when there is none, and also after a report that
// `what` takes no other kind.
const MacroArg* Parameter(ParseState& p, MacroArg::Kind kind, const char* what,
                          bool* wrong) {
  const SourcePoint at = Here(p);
  const MacroArg* arg = TakeParameter(p);
  *wrong = arg != nullptr && arg->kind != kind;
  if (!*wrong) return arg;
  static constexpr std::array<const char*, 3> kKinds = {"a cell's name", "a number",
                                                        "a text"};
  Fail(p, at,
       std::string(what) + " is " + kKinds[static_cast<size_t>(kind)] +
           ", and this argument is " + kKinds[static_cast<size_t>(arg->kind)]);
  return nullptr;
}

void ParseSymbol(ParseState& p, int opcode) {
  AsmUnit unit;
  unit.opcode = opcode;
  unit.at = Here(p);
  Advance(p);
  const bool plus = opcode == static_cast<int>(Opcode::kIncrement);
  const bool counted = plus || opcode == static_cast<int>(Opcode::kDecrement);
  bool wrong = false;
  const MacroArg* arg = Parameter(p, MacroArg::Kind::kNumber, "a repeat count", &wrong);
  if (wrong) return;
  if (arg != nullptr && counted) {  // any amount, so that a macro may add 0
    unit.kind = UnitKind::kAdd;
    unit.number = plus ? arg->number : -arg->number;
    Add(p, unit, 1);
    return;
  }
  const int64_t count = arg != nullptr ? std::clamp<int64_t>(arg->number, 0, kMaxRepeat + 1)
                                       : ReadNumber(p, kMaxRepeat);
  if (count == 0 || count > kMaxRepeat) {
    Fail(p, unit.at, "a repeat count runs from 1 to " + std::to_string(kMaxRepeat));
    return;
  }
  // A counted "+" or "-" is a constant, which lowering makes short.
  if (count > 0 && counted) {
    unit.kind = UnitKind::kAdd;
    unit.number = plus ? count : -count;
    Add(p, unit, 1);
    return;
  }
  Add(p, unit, count < 0 ? 1 : count);
}

void ParseOpcodeNumber(ParseState& p) {
  AsmUnit unit;
  unit.at = Here(p);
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
  unit.at = Here(p);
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
  if (!AtEnd(p) && IsDigit(Peek(p))) {
    Fail(p, Here(p), "a raw digit takes no repeat count");
    ReadNumber(p, kMaxRepeat);
  }
}


void ParsePrint(ParseState& p, SourcePoint at) {  // `at`: the word "print"
  SkipBlanks(p);
  bool wrong = false;
  const MacroArg* arg = Parameter(p, MacroArg::Kind::kText, "what 'print' takes", &wrong);
  if (wrong) return;
  if (arg != nullptr) {
    for (const AsmUnit& unit : TextWriting(arg->codes, at)) Add(p, unit, 1);
    return;
  }
  std::vector<uint8_t> codes;
  size_t length = 0;
  size_t errorOffset = 0;
  std::string err;
  if (!ReadQuotedText(p.r.source.substr(p.r.next), &codes, &length, &errorOffset, &err)) {
    for (size_t i = 0; i < errorOffset; ++i) Advance(p);
    Fail(p, Here(p), err);
    // Go on after the text, so that its words are not read as code; a text
    // never closed takes the rest of its line.
    if (errorOffset == 0 && !AtEnd(p) && Peek(p) == '"') Advance(p);
    while (!AtEnd(p) && Peek(p) != '\n' && Peek(p) != '"') Advance(p);
    if (!AtEnd(p) && Peek(p) == '"') Advance(p);
    return;
  }
  for (size_t i = 0; i < length; ++i) Advance(p);
  for (const AsmUnit& unit : TextWriting(codes, at)) Add(p, unit, 1);
}


// The scratch cell that "keep" and "else" name; false after a report.
bool ReadScratch(ParseState& p, SourcePoint at, const std::string& word, std::string* name) {
  SkipBlanks(p);
  const SourcePoint nameAt = Here(p);
  const std::string written = ReadName(p);
  if (written.empty()) {
    Fail(p, at,
         "'" + word + "' needs a scratch cell that holds 0, as in '" + word + " flag'");
    return false;
  }
  *name = CellName(p, written, false, nameAt);
  return !name->empty();
}

void OpenBlock(ParseState& p, UnitKind kind, SourcePoint at) {
  if (p.open.size() == p.maxDepth) {
    Fail(p, at, "loops nest too deep (at most " + std::to_string(p.maxDepth) + ")");
    p.tooDeep = true;  // which ends the reading
    return;
  }
  Count(p, at, 1);
  AsmUnit block;
  block.kind = kind;
  block.at = at;
  if (kind == UnitKind::kIf) {
    // "if keep NAME": the word must stand alone, so "keeper" is no "keep".
    SkipBlanks(p);
    const Reader before = p.r;
    block.keep = ReadName(p) == "keep";
    if (!block.keep) p.r = before;
    // After a mistake the block still opens, so that its "end" is no mistake.
    if (block.keep && !ReadScratch(p, at, "keep", &block.name)) block.keep = false;
  }
  p.open.push_back(std::move(block));
}

void ParseElse(ParseState& p, SourcePoint at) {
  AsmUnit* block = p.open.empty() ? nullptr : &p.open.back();
  if (block == nullptr || block->kind != UnitKind::kIf || block->hasElse || block->keep) {
    Fail(p, at, block != nullptr && block->hasElse ? "a second 'else' for one 'if'"
                : block != nullptr && block->keep  ? "'if keep' takes no 'else'"
                                                   : "'else' without an 'if' before it");
    ReadName(p);  // its scratch cell is no mistake of its own
    return;
  }
  block->hasElse = true;
  block->elseAt = at;
  ReadScratch(p, at, "else", &block->name);
}

void CloseBlock(ParseState& p, SourcePoint at) {
  if (p.open.empty()) {
    Fail(p, at, "'end' without a 'while' or 'if' before it");
    return;
  }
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
  bool wrong = false;
  const MacroArg* arg = Parameter(p, MacroArg::Kind::kNumber, "what 'set' takes", &wrong);
  if (wrong) return;
  unit.number = arg != nullptr ? arg->number : ReadNumber(p, 255);
  if (unit.number < 0 || unit.number > 255) {
    Fail(p, at, "'set' takes a value from 0 to 255");
    return;
  }
  Add(p, unit, 1);
}

// The unit of "cell" or "at" with the cell its name stands for; false after a
// report of an argument that is no cell. `written` is empty when no name
// follows the word.
bool NamedUnit(ParseState& p, UnitKind kind, SourcePoint at, AsmUnit* unit,
               std::string* written) {
  unit->kind = kind;
  unit->at = at;
  SkipBlanks(p);
  const SourcePoint nameAt = Here(p);
  *written = ReadName(p);
  if (written->empty()) return true;
  unit->name = CellName(p, *written, kind == UnitKind::kCell, nameAt);
  return !unit->name.empty();
}

void ParseCell(ParseState& p, SourcePoint at) {
  AsmUnit unit;
  std::string written;
  if (!NamedUnit(p, UnitKind::kCell, at, &unit, &written)) return;
  SkipBlanks(p);
  bool wrong = false;
  const MacroArg* arg = Parameter(p, MacroArg::Kind::kNumber, "a cell's offset", &wrong);
  if (wrong) return;
  const bool negative = arg != nullptr ? arg->number < 0 : !AtEnd(p) && Peek(p) == '-';
  if (arg == nullptr && !AtEnd(p) && (Peek(p) == '-' || Peek(p) == '+')) Advance(p);
  const int64_t offset = arg != nullptr ? std::min(std::abs(arg->number), kMaxRepeat + 1)
                                        : ReadNumber(p, kMaxRepeat);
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
  std::string written;
  if (!NamedUnit(p, UnitKind::kAt, at, &unit, &written)) return;
  if (written.empty()) {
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

void SkipComment(ParseState& p) {
  while (!AtEnd(p) && Peek(p) != '\n') Advance(p);
}

bool ParseKnownWord(ParseState& p, std::string_view word, SourcePoint at);

void ParseWord(ParseState& p) {
  const SourcePoint at = Here(p);
  const size_t start = p.r.next;
  while (!AtEnd(p) && IsWordChar(Peek(p))) Advance(p);
  const std::string_view word = p.r.source.substr(start, p.r.next - start);
  // A macro's name may hold digits, where a word of the language takes a
  // number right after it.
  size_t nameEnd = p.r.next;
  while (nameEnd < p.r.source.size() && IsDigit(p.r.source[nameEnd])) ++nameEnd;
  const auto macro = p.macros.find(std::string(p.r.source.substr(start, nameEnd - start)));
  if (macro != p.macros.end()) {
    while (p.r.next < nameEnd) Advance(p);
    ParseMacroCall(p, macro->second, at);
    return;
  }
  if (TakesNoCount(word) && !AtEnd(p) && IsDigit(Peek(p))) {
    std::string message(word);
    Fail(p, Here(p), "'" + message.append("' takes no repeat count"));
    ReadNumber(p, kMaxRepeat);
  }
  if (ParseKnownWord(p, word, at)) return;
  while (!AtEnd(p) && (IsWordChar(Peek(p)) || IsDigit(Peek(p)))) Advance(p);
  const std::string written(p.r.source.substr(start, p.r.next - start));
  std::string meant;
  if (++p.unknownWords <= kMostSuggestions) {
    std::vector<std::string_view> known = AsmWords();
    for (const auto& entry : p.macros) known.push_back(entry.first);
    meant = ClosestWord(written, known);
  }
  if (meant.empty()) {
    Fail(p, at, "unknown word '" + written + "'");
    return;
  }
  Fail(p, at, "unknown word '" + written + "'; did you mean '" + meant + "'?");
  // Go on as if it were the word meant, so that its "end" or its text is
  // no mistake of its own; a macro's arguments are passed over.
  p.quiet = true;
  if (!ParseKnownWord(p, meant, at)) SkipComment(p);
  p.quiet = false;
}

void AddAlone(ParseState& p, UnitKind kind, SourcePoint at) {
  AsmUnit unit;
  unit.kind = kind;
  unit.at = at;
  Add(p, unit, 1);
}

struct WordReader {
  std::string_view word;
  void (*read)(ParseState& p, SourcePoint at);  // `at`: the word
};

constexpr std::array<WordReader, 15> kWordReaders = {{
    {"while", [](ParseState& p, SourcePoint at) { OpenBlock(p, UnitKind::kLoop, at); }},
    {"if", [](ParseState& p, SourcePoint at) { OpenBlock(p, UnitKind::kIf, at); }},
    {"else", ParseElse},
    {"end", CloseBlock},
    {"print", ParsePrint},
    {"set", ParseSet},
    {"clear", [](ParseState& p, SourcePoint at) { AddAlone(p, UnitKind::kSet, at); }},
    {"cell", ParseCell},
    {"at", ParseAt},
    {"macro", ParseMacroDefinition},
    {"include", ParseInclude},
    {"circular", [](ParseState& p, SourcePoint) { p.directives->everyLap = true; }},
    {"halt", [](ParseState& p, SourcePoint at) { AddAlone(p, UnitKind::kHalt, at); }},
    {"pad", [](ParseState& p, SourcePoint at) { AddAlone(p, UnitKind::kPad, at); }},
    // "keep" stands only right after "if".
    {"keep", nullptr},
}};

// True when `word` is one of the language's, which it then reads.
bool ParseKnownWord(ParseState& p, std::string_view word, SourcePoint at) {
  for (const WordReader& reader : kWordReaders) {
    if (reader.word != word || reader.read == nullptr) continue;
    reader.read(p, at);
    return true;
  }
  return false;
}

std::string Shown(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x21 && byte < 0x7f) return std::string("'") + c + "'";
  static constexpr char kHex[] = "0123456789abcdef";
  return std::string("byte 0x") + kHex[byte >> 4] + kHex[byte & 15];
}

}  // namespace

std::vector<std::string_view> AsmWords() {
  std::vector<std::string_view> words;
  words.reserve(kWordReaders.size());
  for (const WordReader& reader : kWordReaders) words.push_back(reader.word);
  return words;
}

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

bool ParseAssembly(AsmSources* sources, size_t maxDepth, std::vector<AsmUnit>* units,
                   AsmDirectives* directives, std::vector<AsmDiagnostic>* errors) {
  units->clear();
  const size_t errorsBefore = ErrorCount(*errors);
  ParseState p;
  p.sources = sources;
  p.maxDepth = maxDepth;
  p.r.source = sources->texts.front();
  p.program = units;
  p.errors = errors;
  p.directives = directives;
  const std::string& mainPath = sources->names.front();
  if (!mainPath.empty() && mainPath != "-") {
    std::error_code ec;
    p.includedFiles.insert(std::filesystem::weakly_canonical(mainPath, ec).string());
  }
  // Past the length or depth limit nothing more is kept, so reading stops there.
  while (!p.tooLong && !p.tooDeep) {
    if (AtEnd(p)) {
      if (!ResumeOuterText(p)) break;
      continue;
    }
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
      Fail(p, Here(p), "a repeat count must follow its symbol directly");
      ReadNumber(p, kMaxRepeat);
    } else {
      Fail(p, Here(p), "unexpected " + Shown(c));
      Advance(p);
    }
  }
  if (!p.tooDeep && !p.tooLong) {
    for (const AsmUnit& block : p.open) {
      Fail(p, block.at,
           block.kind == UnitKind::kIf ? "'if' without an 'end'"
                                       : "'while' without an 'end'");
    }
  }
  return ErrorCount(*errors) == errorsBefore;
}

}  // namespace hexdelta
