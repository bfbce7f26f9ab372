/*
 * Turns a quoted text into the units that write it. ReadQuotedText decodes the text into plain
 * codes, one byte each, and TextWriting then makes a set unit and a write instruction for each
 * code. The two share no state; the caller carries the codes from one to the other and adds the
 * units to its program.
 */
#include "asm/print_text.h"

#include "core/opcodes.h"

namespace hexdelta {
namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

AsmUnit Instruction(Opcode opcode, SourcePoint at) {
  AsmUnit unit;
  unit.opcode = static_cast<int>(opcode);
  unit.at = at;
  return unit;
}

}  // namespace

bool ReadQuotedText(std::string_view rest, std::vector<uint8_t>* codes, size_t* length,
                    size_t* errorOffset, std::string* err) {
  codes->clear();
  *errorOffset = 0;
  if (rest.empty() || rest.front() != '"') {
    *err = "'print' needs a text in double quotes";
    return false;
  }
  for (size_t i = 1; i < rest.size();) {
    const char c = rest[i];
    if (c == '"') {
      *length = i + 1;
      return true;
    }
    *errorOffset = i;
    if (c == '\n') break;
    if (c != '\\') {
      // Where char is signed, bytes from 0x80 up are negative, so the first test refuses them;
      // where it is unsigned, the second does.
      if (c < 0x20 || c > 0x7e) {
        *err = "a text holds printable ASCII only; write other codes as \\xHH";
        return false;
      }
      codes->push_back(static_cast<uint8_t>(c));
      ++i;
      continue;
    }
    // A backslash at the very end gets a line feed as its partner, which no escape accepts, so it
    // fails below without a read past the end.
    const char e = i + 1 < rest.size() ? rest[i + 1] : '\n';
    if (e == 'n' || e == 't' || e == '"' || e == '\\') {
      codes->push_back(static_cast<uint8_t>(e == 'n' ? '\n' : e == 't' ? '\t' : e));
      i += 2;
    } else if (e == 'x' && i + 3 < rest.size() && HexDigitValue(rest[i + 2]) >= 0 &&
               HexDigitValue(rest[i + 3]) >= 0) {
      // \x41 gives 4 * 16 + 1 = 65.
      codes->push_back(static_cast<uint8_t>(HexDigitValue(rest[i + 2]) * 16 +
                                            HexDigitValue(rest[i + 3])));
      i += 4;
    } else {
      *err = "unknown escape in a text: use \\n, \\t, \\\", \\\\ or \\xHH";
      return false;
    }
  }
  *errorOffset = 0;  // at the opening quote
  *err = "the text has no closing '\"' on its line";
  return false;
}

std::vector<AsmUnit> TextWriting(const std::vector<uint8_t>& codes, SourcePoint at) {
  std::vector<AsmUnit> units;
  AsmUnit set;
  set.kind = UnitKind::kSet;
  set.at = at;
  if (codes.empty()) units.push_back(set);  // still leaves the cell at 0
  for (const uint8_t code : codes) {
    set.number = code;
    units.push_back(set);
    units.push_back(Instruction(Opcode::kWriteChar, at));
  }
  return units;
}

}  // namespace hexdelta
