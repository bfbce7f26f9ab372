// Brainfuck as a short list of folded operations, shared by the peer
// interpreter and the translator to C that the benchmarks compare against.
#ifndef HEXDELTA_BENCH_PEER_BF_IR_H_
#define HEXDELTA_BENCH_PEER_BF_IR_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bfpeer {

enum class Kind : uint8_t {
  kAdd,       // cell[p + offset] += value
  kMove,      // p += offset
  kOutput,    // write cell[p + offset]
  kInput,     // read cell[p + offset]
  kClear,     // cell[p + offset] = 0
  kMultiply,  // for each target: cell[p + t.offset] += cell[p] * t.factor; cell[p] = 0
  kScan,      // while cell[p] != 0: p += offset
  kOpen,      // if cell[p] == 0: go past the matching kClose
  kClose,     // if cell[p] != 0: go back past the matching kOpen
};

struct Target {
  int32_t offset;
  uint8_t factor;
};

struct Op {
  Kind kind;
  int32_t offset = 0;
  uint8_t value = 0;
  uint32_t jump = 0;         // kOpen, kClose: index of the partner
  uint32_t firstTarget = 0;  // kMultiply: targets[firstTarget, + targetCount)
  uint32_t targetCount = 0;
};

struct Program {
  std::vector<Op> ops;
  std::vector<Target> targets;
};

// False, with `err` saying where, when the brackets do not pair up.
bool Compile(std::string_view source, Program* program, std::string* err);

// The program as a C translation unit that reads stdin and writes stdout.
std::string ToC(const Program& program);

}  // namespace bfpeer

#endif  // HEXDELTA_BENCH_PEER_BF_IR_H_
