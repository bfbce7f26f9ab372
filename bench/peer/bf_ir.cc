/*
 * Turns brainfuck into a flat list of ops in one pass, and can print that list as C. Builder holds
 * back adds and moves, merging them until a bracket or an I/O command forces them out. At a
 * closing bracket the ops since the matching opening one become a single clear, multiply or scan,
 * or stay as a loop whose two ends hold each other's index. Inner loops close first, so an outer
 * loop sees them already folded.
 */
#include "bf_ir.h"

#include <map>

namespace bfpeer {
namespace {

// Tracks how far the source has moved beyond the pointer the emitted ops leave. After ">+>++" the
// pending adds are 1 at offset 1 and 2 at offset 2, with no move emitted yet.
struct Builder {
  Program* program;
  std::map<int32_t, uint8_t> adds;  // pending, by offset from the real pointer
  int32_t offset = 0;               // where the pointer would be
  std::vector<uint32_t> open;

  void Emit(Op op) { program->ops.push_back(op); }

  void FlushAdds() {
    for (const auto& [at, value] : adds) {
      // Runs that cancel out, such as "+-" or 256 increments, need no op.
      if (value != 0) Emit({Kind::kAdd, at, value});
    }
    adds.clear();
  }

  // Brackets need this: the loop test reads the cell at the real pointer, and each pass through a
  // body must start with nothing pending.
  void FlushAll() {
    FlushAdds();
    if (offset != 0) Emit({Kind::kMove, offset});
    offset = 0;
  }

  // A loop whose body only adds, with the pointer back where it was, and
  // whose own cell steps by one: a clear or a multiply.
  bool FoldArithmetic(uint32_t begin) {
    std::vector<Op>& ops = program->ops;
    int step = 0;
    std::vector<Target> targets;
    for (size_t i = begin + 1; i < ops.size(); ++i) {
      // A net move would appear as kMove, and adds come merged by offset, so a body of kAdd alone
      // ends where it began and has at most one op at offset 0.
      if (ops[i].kind != Kind::kAdd) return false;
      if (ops[i].offset == 0) {
        step = ops[i].value;
      } else {
        targets.push_back({ops[i].offset, ops[i].value});
      }
    }
    if (step != 1 && step != 255) return false;
    // With +1 the loop runs 256 - cell times, which is -cell.
    if (step == 1) {
      // For example, cell 253 runs 3 times; factor 2 becomes 254, and 253 * 254 is 6 modulo 256,
      // the same as 3 * 2.
      for (Target& t : targets) t.factor = static_cast<uint8_t>(-t.factor);
    }
    ops.resize(begin);
    if (targets.empty()) {
      Emit({Kind::kClear, 0});
      return true;
    }
    Op op{Kind::kMultiply};
    op.firstTarget = static_cast<uint32_t>(program->targets.size());
    op.targetCount = static_cast<uint32_t>(targets.size());
    program->targets.insert(program->targets.end(), targets.begin(), targets.end());
    Emit(op);
    return true;
  }

  bool FoldScan(uint32_t begin) {
    std::vector<Op>& ops = program->ops;
    if (ops.size() != begin + 2 || ops[begin + 1].kind != Kind::kMove) return false;
    const int32_t stride = ops[begin + 1].offset;
    ops.resize(begin);
    Emit({Kind::kScan, stride});
    return true;
  }
};

}  // namespace

bool Compile(std::string_view source, Program* program, std::string* err) {
  *program = Program{};
  Builder b;
  b.program = program;
  int line = 1, column = 0;
  for (const char c : source) {
    ++column;
    if (c == '\n') ++line, column = 0;
    switch (c) {
      case '+':
        ++b.adds[b.offset];
        break;
      case '-':
        --b.adds[b.offset];
        break;
      case '>':
        ++b.offset;
        break;
      case '<':
        --b.offset;
        break;
      case '.':
      case ',':
        // Adds must land before the cell is written out or overwritten, but the move can wait
        // because the op carries its own offset.
        b.FlushAdds();
        b.Emit({c == '.' ? Kind::kOutput : Kind::kInput, b.offset});
        break;
      case '[':
        b.FlushAll();
        b.open.push_back(static_cast<uint32_t>(program->ops.size()));
        b.Emit({Kind::kOpen});
        break;
      case ']': {
        if (b.open.empty()) {
          *err = std::to_string(line) + ":" + std::to_string(column) + ": unmatched ']'";
          return false;
        }
        b.FlushAll();
        const uint32_t begin = b.open.back();
        b.open.pop_back();
        // A failed FoldArithmetic leaves the ops untouched, so FoldScan can test the same body.
        if (b.FoldArithmetic(begin) || b.FoldScan(begin)) break;
        Op close{Kind::kClose};
        close.jump = begin;
        // The size before the emit is the index that kClose is about to get.
        program->ops[begin].jump = static_cast<uint32_t>(program->ops.size());
        b.Emit(close);
        break;
      }
      default:
        break;
    }
  }
  if (!b.open.empty()) {
    *err = "unmatched '['";
    return false;
  }
  b.FlushAll();
  return true;
}

std::string ToC(const Program& program) {
  std::string c =
      "#define _GNU_SOURCE\n#include <stdint.h>\n#include <stdio.h>\n#include <string.h>\n"
      "static uint8_t tape[1 << 26];\n"
      "int main(void) {\n  uint8_t* p = tape + (1 << 25);\n";
  auto at = [](int32_t offset) { return "p[" + std::to_string(offset) + "]"; };
  for (const Op& op : program.ops) {
    switch (op.kind) {
      case Kind::kAdd:
        c += "  " + at(op.offset) + " += " + std::to_string(op.value) + ";\n";
        break;
      case Kind::kMove:
        c += "  p += " + std::to_string(op.offset) + ";\n";
        break;
      case Kind::kOutput:
        c += "  putchar_unlocked(" + at(op.offset) + ");\n";
        break;
      case Kind::kInput:
        c += "  { int ch = getchar_unlocked(); if (ch != EOF) " + at(op.offset) +
             " = (uint8_t)ch; }\n";
        break;
      case Kind::kClear:
        c += "  " + at(op.offset) + " = 0;\n";
        break;
      case Kind::kMultiply:
        // On a zero cell the loop would not run, so its targets must not be touched, even where
        // they would lie outside the tape.
        c += "  if (p[0]) {\n    const uint8_t v = p[0];\n";
        for (uint32_t i = 0; i < op.targetCount; ++i) {
          const Target& t = program.targets[op.firstTarget + i];
          c += "    " + at(t.offset) + " += (uint8_t)(v * " + std::to_string(t.factor) +
               ");\n";
        }
        c += "    p[0] = 0;\n  }\n";
        break;
      case Kind::kScan:
        if (op.offset == 1) {
          c += "  p = memchr(p, 0, sizeof tape);\n";
        } else if (op.offset == -1) {
          c += "  p = memrchr(tape, 0, (size_t)(p - tape) + 1);\n";
        } else {
          // Larger strides pass over cells whose zeros must not stop the scan, so a byte search
          // does not fit.
          c += "  while (p[0]) p += " + std::to_string(op.offset) + ";\n";
        }
        break;
      case Kind::kOpen:
        c += "  while (p[0]) {\n";
        break;
      case Kind::kClose:
        c += "  }\n";
        break;
    }
  }
  c += "  return 0;\n}\n";
  return c;
}

}  // namespace bfpeer
