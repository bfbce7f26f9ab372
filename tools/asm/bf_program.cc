/*
 * Reads the source in one pass, keeping a stack of the loops still open. An instruction joins the
 * body of the innermost open loop, or the top list when none is open. At "]" the finished loop
 * moves to the program's loop list, and the body around it gets an item with its index, so nesting
 * is held by indexes, not pointers. A failed parse can leave the program partly filled.
 */
#include "asm/bf_program.h"

#include <array>
#include <string>
#include <utility>

#include "core/opcodes.h"

namespace hexdelta {
namespace {

// The opcode of each of "< > + - . ,"; -1 for any other byte.
int SimpleOpcode(char c) {
  static constexpr std::array<std::pair<char, Opcode>, 6> kSimple = {{
      {'<', Opcode::kLeft},
      {'>', Opcode::kRight},
      {'+', Opcode::kIncrement},
      {'-', Opcode::kDecrement},
      {'.', Opcode::kWriteChar},
      {',', Opcode::kRead},
  }};
  for (const auto& [symbol, opcode] : kSimple) {
    if (symbol == c) return static_cast<int>(opcode);
  }
  return -1;
}

struct OpenLoop {
  std::vector<BfItem> body;
  int line;
  int column;
};

}  // namespace

bool ParseBrainfuck(std::string_view source, BfProgram* program,
                    std::vector<AsmDiagnostic>* errors) {
  *program = BfProgram{};
  std::vector<OpenLoop> open;
  int line = 1;
  int column = 1;
  for (const char c : source) {
    // Looked up afresh for each byte, since a push or pop on the stack can leave an older
    // reference dangling.
    std::vector<BfItem>& items = open.empty() ? program->top : open.back().body;
    const int opcode = SimpleOpcode(c);
    if (opcode >= 0) {
      items.push_back({static_cast<uint8_t>(opcode), -1, line});
    } else if (c == '[') {
      open.push_back({{}, line, column});
    } else if (c == ']') {
      if (open.empty()) {
        errors->push_back({line, column, "']' without a '[' before it"});
        return false;
      }
      BfLoop loop;
      loop.body = std::move(open.back().body);
      loop.line = open.back().line;
      loop.endLine = line;
      open.pop_back();
      // Taken after the pop, so the loop doesn't count itself: in "[[-]]" the inner loop gets
      // depth 1 and index 0, the outer depth 0 and index 1.
      loop.depth = static_cast<int>(open.size());
      const int32_t index = static_cast<int32_t>(program->loops.size());
      program->loops.push_back(std::move(loop));
      std::vector<BfItem>& outer = open.empty() ? program->top : open.back().body;
      outer.push_back({0, index, program->loops.back().line});
    }
    if (c == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  if (!open.empty()) {
    errors->push_back({open.back().line, open.back().column, "'[' is never closed"});
    return false;
  }
  return true;
}

}  // namespace hexdelta
