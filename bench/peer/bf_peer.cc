// An optimising interpreter of brainfuck, the peer the benchmarks measure
// hexdelta against: folded runs and offsets, clear and multiply loops, scans
// by memchr. 8-bit wrapping cells; "," at the end of input leaves the cell.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "bf_ir.h"

namespace {

constexpr size_t kTape = size_t{1} << 26;

void Run(const bfpeer::Program& program) {
  std::vector<uint8_t> tape(kTape, 0);
  // Starting in the middle leaves 33554432 cells to the left, for programs that move below their
  // first cell.
  uint8_t* p = tape.data() + kTape / 2;
  const bfpeer::Op* ops = program.ops.data();
  const size_t count = program.ops.size();
  // The brackets set pc to their partner's index and ++pc then steps past it. With an open at 2
  // and its close at 7, a zero cell at the open resumes at 8, and a nonzero cell at the close
  // resumes at 3, without testing the open again.
  for (size_t pc = 0; pc < count; ++pc) {
    const bfpeer::Op& op = ops[pc];
    switch (op.kind) {
      case bfpeer::Kind::kAdd:
        p[op.offset] = static_cast<uint8_t>(p[op.offset] + op.value);
        break;
      case bfpeer::Kind::kMove:
        p += op.offset;
        break;
      case bfpeer::Kind::kOutput:
        putchar_unlocked(p[op.offset]);
        break;
      case bfpeer::Kind::kInput: {
        const int c = getchar_unlocked();
        if (c != EOF) p[op.offset] = static_cast<uint8_t>(c);
        break;
      }
      case bfpeer::Kind::kClear:
        p[op.offset] = 0;
        break;
      case bfpeer::Kind::kMultiply:
        if (p[0] != 0) {
          const uint8_t v = p[0];
          for (uint32_t i = 0; i < op.targetCount; ++i) {
            const bfpeer::Target& t = program.targets[op.firstTarget + i];
            // The product is computed as int, and the cast keeps its low 8 bits: 253 * 254 adds 6.
            p[t.offset] = static_cast<uint8_t>(p[t.offset] + v * t.factor);
          }
          p[0] = 0;
        }
        break;
      case bfpeer::Kind::kScan:
        if (op.offset == 1) {
          p = static_cast<uint8_t*>(std::memchr(p, 0, static_cast<size_t>(tape.data() + kTape - p)));
        } else if (op.offset == -1) {
          // The + 1 includes the current cell, so a pointer already on a zero stays there: at
          // index 5 the search covers the 6 cells from 0 to 5.
          p = static_cast<uint8_t*>(memrchr(tape.data(), 0, static_cast<size_t>(p - tape.data() + 1)));
        } else {
          while (*p != 0) p += op.offset;
        }
        break;
      case bfpeer::Kind::kOpen:
        if (*p == 0) pc = op.jump;
        break;
      case bfpeer::Kind::kClose:
        if (*p != 0) pc = op.jump;
        break;
    }
  }
}

// Binary mode keeps the bytes as they are. An empty file gives an empty string, which compiles to
// a program with no ops.
bool ReadFile(const char* path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

}  // namespace

// bf_peer PROGRAM.b runs it; bf_peer --to-c PROGRAM.b writes it as C.
int main(int argc, char** argv) {
  const bool toC = argc == 3 && std::strcmp(argv[1], "--to-c") == 0;
  if (argc != 2 && !toC) {
    std::fprintf(stderr, "usage: bf_peer [--to-c] PROGRAM.b\n");
    return 2;
  }
  // The program is the last argument in both forms.
  const char* path = argv[argc - 1];
  std::string source;
  if (!ReadFile(path, &source)) {
    std::fprintf(stderr, "bf_peer: cannot read %s\n", path);
    return 1;
  }
  bfpeer::Program program;
  std::string err;
  // Both modes work from the compiled ops, so unpaired brackets end the run before anything
  // reaches standard output.
  if (!bfpeer::Compile(source, &program, &err)) {
    std::fprintf(stderr, "bf_peer: %s: %s\n", path, err.c_str());
    return 1;
  }
  if (toC) {
    const std::string c = bfpeer::ToC(program);
    std::fwrite(c.data(), 1, c.size(), stdout);
  } else {
    Run(program);
  }
  // Output may still sit in the stdio buffer, and a failure to flush it makes the exit code 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}
