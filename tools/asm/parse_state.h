// What the reading of assembly text keeps: the stretch being read, the ones
// it interrupted (an including file, a macro's caller), and the macros.
#ifndef HEXDELTA_TOOLS_ASM_PARSE_STATE_H_
#define HEXDELTA_TOOLS_ASM_PARSE_STATE_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "asm/syntax.h"

namespace hexdelta {

struct Reader {
  std::string_view source;
  size_t next = 0;
  int line = 1;
  int column = 1;
  int32_t place = 0;
  int32_t scope = -1;  // index into ParseState::scopes inside a macro's body
};

struct MacroArg {
  enum class Kind : uint8_t { kName, kNumber, kText };
  Kind kind = Kind::kName;
  std::string name;
  int64_t number = 0;
  std::vector<uint8_t> codes;
};

struct Macro {
  std::string name;
  std::vector<std::string> params;
  std::string_view body;
  SourcePoint at;      // the word "macro"
  SourcePoint bodyAt;  // the body's first line, column 1
};

// One expansion: the arguments, and the cells its body declares.
struct MacroScope {
  const Macro* macro = nullptr;
  std::vector<MacroArg> args;
  std::map<std::string, std::string> locals;  // name in the body -> name made unique
  int64_t number = 0;                         // expansions before it, and 1
};

struct ParseState {
  Reader r;
  std::vector<Reader> suspended;  // innermost last
  AsmSources* sources = nullptr;
  std::map<std::string, Macro> macros;
  std::vector<MacroScope> scopes;  // one per macro body being read
  std::set<const Macro*> activeMacros;  // the scopes' macros, to find a call of itself
  std::set<std::string> includedFiles;
  int64_t expansions = 0;
  std::vector<AsmUnit> open;  // loops whose "end" is still to come
  size_t maxDepth = 0;
  std::vector<AsmUnit>* program = nullptr;
  std::vector<AsmDiagnostic>* errors = nullptr;
  AsmDirectives* directives = nullptr;
  int64_t units = 0;
  bool tooLong = false;
  bool tooDeep = false;
  bool quiet = false;  // reading on after a mistake, as the word that was meant
  size_t unknownWords = 0;
};

inline bool AtEnd(const ParseState& p) { return p.r.next >= p.r.source.size(); }
inline char Peek(const ParseState& p) { return p.r.source[p.r.next]; }
inline SourcePoint Here(const ParseState& p) { return {p.r.line, p.r.column, p.r.place}; }

inline void Advance(ParseState& p) {
  if (Peek(p) == '\n') {
    ++p.r.line;
    p.r.column = 1;
  } else {
    ++p.r.column;
  }
  ++p.r.next;
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsWordChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

inline void SkipBlanks(ParseState& p) {
  while (!AtEnd(p) && (Peek(p) == ' ' || Peek(p) == '\t')) Advance(p);
}

void Fail(ParseState& p, SourcePoint at, std::string message);
void Note(ParseState& p, SourcePoint at, std::string message);

// A cell's name: a letter, then letters and digits. Empty when there is none.
std::string ReadName(ParseState& p);

// A decimal number right at the current place, or -1 when there is none;
// values past `limit` come back as limit + 1.
int64_t ReadNumber(ParseState& p, int64_t limit);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_ASM_PARSE_STATE_H_
