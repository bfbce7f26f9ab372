/*
 * Expands macros and includes by switching the text being read: the current reader goes on the
 * p.suspended stack and a new one starts on a macro's body or an included file. When that text
 * runs out, ResumeOuterText must be called to drop the macro's scope and go on just after the
 * call. A definition stores its body unparsed, so the words in it are read anew at each call.
 * While a body is read, p.r.scope is the index of its entry in p.scopes, where parameters and
 * local cells are looked up.
 */
#include "asm/macros.h"

#include <algorithm>
#include <filesystem>

#include "asm/print_text.h"

namespace hexdelta {
namespace {

bool IsNameChar(char c) { return IsWordChar(c) || IsDigit(c) || c == '\''; }

// Where the "end" that closes a body starting at `from` stands, or npos.
// Blocks inside the body close with ends of their own; texts, comments,
// raw digits and the names of cells hold no word that counts.
size_t BodyEnd(std::string_view text, size_t from) {
  // Blocks opened inside the body and not yet closed. In "while end end" the first "end" takes it
  // from 1 to 0, and the second finds 0 and is the one returned.
  int depth = 0;
  bool nameNext = false;
  for (size_t i = from; i < text.size();) {
    const char c = text[i];
    if (c == ';') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '"') {
      for (++i; i < text.size() && text[i] != '"' && text[i] != '\n'; ++i) {
        // An escaped quote must not end the text, or the words after it would be counted.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\n') ++i;
      }
      // Steps past the closing quote or the newline. This may leave i one past the size, which the
      // loop's test allows for.
      ++i;
    } else if (c == '=') {
      // The digit goes with its "=", since a hex digit may be a letter and would otherwise begin a
      // word.
      i += 2;
    } else if (IsWordChar(c)) {
      const size_t start = i;
      while (i < text.size() && IsNameChar(text[i])) ++i;
      const std::string_view word = text.substr(start, i - start);
      // In "at end" the second word names a cell, so it must not close a block.
      if (nameNext) {
        nameNext = false;
      } else if (word == "cell" || word == "at" || word == "keep" || word == "else") {
        nameNext = true;
      } else if (word == "while" || word == "if" || word == "macro") {
        ++depth;
      } else if (word == "end" && depth-- == 0) {
        return start;
      }
    } else {
      ++i;
    }
  }
  return std::string_view::npos;
}

void SkipToLineEnd(ParseState& p) {
  while (!AtEnd(p) && Peek(p) != '\n') Advance(p);
}

// A comment or the "\r" of a "\r\n" line end also ends a list of parameters or arguments.
bool AtLineEnd(const ParseState& p) {
  return AtEnd(p) || Peek(p) == '\n' || Peek(p) == ';' || Peek(p) == '\r';
}

// The macro's parameters, to the end of its line; false after a report.
bool ReadParameters(ParseState& p, Macro* macro) {
  for (SkipBlanks(p); !AtLineEnd(p); SkipBlanks(p)) {
    const SourcePoint at = Here(p);
    const std::string name = ReadName(p);
    if (name.empty()) {
      Fail(p, at, "a macro's parameters are names, as in 'macro add from to'");
      return false;
    }
    // ArgumentFor stops at the first match, so a second parameter of the same name could never be
    // reached.
    for (const std::string& earlier : macro->params) {
      if (earlier == name) {
        Fail(p, at, "the parameter '" + name + "' is named twice");
        return false;
      }
    }
    macro->params.push_back(name);
  }
  return true;
}

bool IsAssemblerWord(std::string_view name) {
  for (const std::string_view word : AsmWords()) {
    if (word == name) return true;
  }
  return false;
}

// The scope of the macro body being read, or null when the reader is in a file's own text.
const MacroScope* Scope(const ParseState& p) {
  return p.r.scope < 0 ? nullptr : &p.scopes[static_cast<size_t>(p.r.scope)];
}

// Pairs parameters with arguments by position. ParseMacroCall has checked that there are equally
// many before a scope is pushed.
const MacroArg* ArgumentFor(const ParseState& p, const std::string& name) {
  const MacroScope* scope = Scope(p);
  if (scope == nullptr) return nullptr;
  for (size_t i = 0; i < scope->macro->params.size(); ++i) {
    if (scope->macro->params[i] == name) return &scope->args[i];
  }
  return nullptr;
}

// One argument of a call; false after a report.
bool ReadArgument(ParseState& p, MacroArg* arg) {
  const SourcePoint at = Here(p);
  const char c = Peek(p);
  if (c == '"') {
    std::string err;
    size_t length = 0;
    size_t errorOffset = 0;
    if (!ReadQuotedText(p.r.source.substr(p.r.next), &arg->codes, &length, &errorOffset,
                        &err)) {
      for (size_t i = 0; i < errorOffset; ++i) Advance(p);
      Fail(p, Here(p), err);
      return false;
    }
    // Steps one character at a time, so that the reader's line and column keep up with its offset.
    for (size_t i = 0; i < length; ++i) Advance(p);
    arg->kind = MacroArg::Kind::kText;
    return true;
  }
  if (IsWordChar(c)) {
    const std::string name = ReadName(p);
    // The callee's scope is not pushed yet, so names here are resolved in the caller. A caller's
    // parameter is passed on whole, which lets a text or number go through several calls.
    const MacroArg* passed = ArgumentFor(p, name);
    if (passed != nullptr) {
      *arg = *passed;
    } else {
      arg->name = CellName(p, name, false, at);
    }
    return true;
  }
  const bool negative = c == '-';
  if (c == '-' || c == '+') Advance(p);
  const int64_t value = ReadNumber(p, kMaxRepeat);
  // A number must be followed by a blank or the line's end, so "12x" is an error and not two
  // arguments.
  if (value < 0 || (!AtLineEnd(p) && Peek(p) != ' ' && Peek(p) != '\t')) {
    Fail(p, at, "a macro's argument is a cell's name, a number or a text in double quotes");
    return false;
  }
  arg->kind = MacroArg::Kind::kNumber;
  arg->number = negative ? -value : value;
  return true;
}

// With x, a and b being expanded and b calling a, this gives "a -> b -> a"; x stands before the
// cycle and is left out.
std::string Cycle(const ParseState& p, const std::string& name) {
  std::string text;
  bool inCycle = false;
  for (const MacroScope& scope : p.scopes) {
    inCycle = inCycle || scope.macro->name == name;
    if (inCycle) text += scope.macro->name + " -> ";
  }
  return text + name;
}

void Suspend(ParseState& p, Reader next) {
  p.suspended.push_back(p.r);
  p.r = next;
}

}  // namespace

void ParseMacroDefinition(ParseState& p, SourcePoint at) {
  Macro macro;
  macro.at = at;
  macro.name = ReadName(p);
  const bool named = !macro.name.empty();
  if (!named) {
    Fail(p, at, "'macro' needs a name, as in 'macro add from to'");
  } else if (IsAssemblerWord(macro.name)) {
    Fail(p, at, "'" + macro.name + "' is a word of the assembler, not a name for a macro");
  }
  // A bad head does not stop the reading here: the body is still found and skipped, so that its
  // words are not taken for code outside a macro.
  const bool good = named && !IsAssemblerWord(macro.name) && ReadParameters(p, &macro);
  SkipToLineEnd(p);
  const size_t end = BodyEnd(p.r.source, p.r.next);
  if (end == std::string_view::npos) {
    Fail(p, at, "'macro' without an 'end'");
    while (!AtEnd(p)) Advance(p);
    return;
  }
  // Past the newline the body begins at the start of a line, which is why ParseMacroCall hands its
  // reader a line but no column.
  if (!AtEnd(p)) Advance(p);
  macro.bodyAt = Here(p);
  macro.body = p.r.source.substr(p.r.next, end - p.r.next);
  while (p.r.next < end + 3) Advance(p);
  if (!good) return;
  // Checked after the body and its "end" are consumed, so that reading goes on behind them.
  if (p.r.scope >= 0) {
    Fail(p, at, "a macro cannot be defined inside another macro");
    return;
  }
  // On a repeated name emplace keeps the first definition, and the note points to it.
  const auto [it, added] = p.macros.emplace(macro.name, macro);
  if (!added) {
    Fail(p, at, "a macro named '" + macro.name + "' is defined already");
    Note(p, it->second.at, "'" + macro.name + "' is defined here");
  }
}

void ParseMacroCall(ParseState& p, const Macro& macro, SourcePoint at) {
  MacroScope scope;
  // The scope and p.activeMacros hold the macro's address, so it must not move while the call is
  // being expanded.
  scope.macro = &macro;
  for (SkipBlanks(p); !AtLineEnd(p); SkipBlanks(p)) {
    MacroArg arg;
    if (!ReadArgument(p, &arg)) {
      SkipToLineEnd(p);
      return;
    }
    scope.args.push_back(std::move(arg));
  }
  if (scope.args.size() != macro.params.size()) {
    std::string params;
    for (const std::string& param : macro.params) params += " " + param;
    Fail(p, at,
         "'" + macro.name + "' takes " + std::to_string(macro.params.size()) +
             (macro.params.size() == 1 ? " argument" : " arguments") +
             (params.empty() ? "" : " (" + params.substr(1) + ")") + ", not " +
             std::to_string(scope.args.size()));
    Note(p, macro.at, "'" + macro.name + "' is defined here");
    return;
  }
  // Expansion has no condition that could stop it, so a macro called from its own body would
  // suspend readers without end.
  if (p.activeMacros.count(&macro) != 0) {
    // The cycle says it all, so no line for each call around it.
    const SourcePoint inFile{at.line, at.column,
                             p.sources->filePlaces[static_cast<size_t>(
                                 p.sources->places[static_cast<size_t>(at.place)].file)]};
    Fail(p, inFile, "the macro '" + macro.name + "' calls itself: " + Cycle(p, macro.name));
    return;
  }
  SourcePlace place;
  // Places in the body belong to the file that defines the macro, while "from" leads back to the
  // call.
  place.file = p.sources->places[static_cast<size_t>(macro.at.place)].file;
  place.expansion = true;
  place.from = at;
  place.macro = macro.name;
  Reader body;
  body.source = macro.body;
  body.line = macro.bodyAt.line;
  // Both indexes are the sizes before the push, so they must be taken before the entries are added
  // below.
  body.place = static_cast<int32_t>(p.sources->places.size());
  body.scope = static_cast<int32_t>(p.scopes.size());
  p.sources->places.push_back(std::move(place));
  // A number of its own for each expansion keeps the local cells of two calls apart; see CellName.
  scope.number = ++p.expansions;
  p.activeMacros.insert(&macro);
  p.scopes.push_back(std::move(scope));
  Suspend(p, body);
}

void ParseInclude(ParseState& p, SourcePoint at) {
  SkipBlanks(p);
  std::vector<uint8_t> codes;
  size_t length = 0;
  size_t errorOffset = 0;
  std::string err;
  if (AtEnd(p) || Peek(p) != '"') {
    Fail(p, at, "'include' needs a file name in double quotes");
    SkipToLineEnd(p);
    return;
  }
  if (!ReadQuotedText(p.r.source.substr(p.r.next), &codes, &length, &errorOffset, &err)) {
    for (size_t i = 0; i < errorOffset; ++i) Advance(p);
    Fail(p, Here(p), err);
    SkipToLineEnd(p);
    return;
  }
  for (size_t i = 0; i < length; ++i) Advance(p);
  if (p.r.scope >= 0) {
    Fail(p, at, "a macro's body cannot include a file");
    return;
  }
  const std::string name(codes.begin(), codes.end());
  // Where char is signed, bytes from 0x80 up are negative. The first test lets them pass, so names
  // in UTF-8 are allowed.
  if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 0 && c < 0x20; })) {
    Fail(p, at, "a file's name holds no control characters");
    return;
  }
  const int32_t file = p.sources->places[static_cast<size_t>(at.place)].file;
  std::string path;
  if (!FindInclude(*p.sources, file, name, &path, &err)) {
    Fail(p, at, err);
    return;
  }
  std::error_code ec;
  // The canonical path makes two spellings of one file, such as "a" and "./a", the same key.
  const std::string key = std::filesystem::weakly_canonical(path, ec).string();
  // A file on the way here includes itself; one read before is not read again.
  std::vector<std::string> chain;
  for (const Reader& r : p.suspended) chain.push_back(p.sources->names[static_cast<size_t>(
      p.sources->places[static_cast<size_t>(r.place)].file)]);
  chain.push_back(p.sources->names[static_cast<size_t>(file)]);
  if (p.includedFiles.count(key) != 0) {
    // The cycle starts where the file first stands in the chain: with main, a and b open and b
    // including a, the message shows a, b and a again.
    for (size_t i = 0; i < chain.size(); ++i) {
      std::error_code ignored;
      if (std::filesystem::weakly_canonical(chain[i], ignored).string() != key) continue;
      std::string message = "including '" + name + "' makes a cycle: ";
      for (size_t j = i; j < chain.size(); ++j) message.append(chain[j]).append(" -> ");
      Fail(p, at, message.append(path));
      return;
    }
    // Read before but no longer open: skipped without a report, so two files may include the same
    // third one.
    return;
  }
  const int32_t place = AddIncludedFile(p.sources, path, at, &err);
  if (place < 0) {
    Fail(p, at, err);
    return;
  }
  // Entered after the file was added, so a failed include is tried and reported again the next
  // time.
  p.includedFiles.insert(key);
  Reader text;
  text.source = p.sources->texts.back();
  text.place = place;
  Suspend(p, text);
}

bool ResumeOuterText(ParseState& p) {
  if (p.suspended.empty()) return false;
  if (p.r.scope >= 0) {
    p.activeMacros.erase(p.scopes.back().macro);
    p.scopes.pop_back();
  }
  p.r = p.suspended.back();
  p.suspended.pop_back();
  return true;
}

const MacroArg* TakeParameter(ParseState& p) {
  if (p.r.scope < 0 || AtEnd(p) || !IsWordChar(Peek(p))) return nullptr;
  const Reader before = p.r;
  const MacroArg* arg = ArgumentFor(p, ReadName(p));
  // Not a parameter, so the whole reader is put back and the word can be read again as something
  // else.
  if (arg == nullptr) p.r = before;
  return arg;
}

// Looks for a parameter first, then for a local cell of this expansion. A name that is neither
// stays as written, so a body can reach cells declared outside it.
std::string CellName(ParseState& p, const std::string& name, bool declaring,
                     SourcePoint at) {
  const MacroArg* arg = ArgumentFor(p, name);
  if (arg != nullptr && arg->kind != MacroArg::Kind::kName) {
    Fail(p, at, "the argument for '" + name + "' is not a cell's name");
  }
  if (arg != nullptr) return arg->name;
  if (p.r.scope < 0) return name;
  MacroScope& scope = p.scopes[static_cast<size_t>(p.r.scope)];
  const auto it = scope.locals.find(name);
  if (it != scope.locals.end()) return it->second;
  if (!declaring) return name;
  // A cell "t" declared in expansion 3 becomes "t'3". Declaring it again in that expansion finds
  // the entry in locals and gives the same name.
  std::string unique = name + "'" + std::to_string(scope.number);
  scope.locals[name] = unique;
  return unique;
}

}  // namespace hexdelta
