// The digits of a structured loop "while ... end".
//
// For the entry digit a = 0 (the digit of the instruction before the loop):
//   a, six instructions "<_<_>>" (0 15 15 0 1 2), the opening bracket T = 15,
//   X = a, the body, a body end of 3, and the closing bracket U = 11.
// On entry X decodes against T as a halt mark, which the body's first
// instruction clears. After the jump back to T, X decodes against U as "{"
// and lands on a, so the six instructions decode as on entry and T tests the
// cell again; on 0 the run skips to U and goes on decoded against U.
// The shape for a = 15 is the mirror image, 15 - d for every digit.
#ifndef HEXDELTA_TOOLS_ASM_LOOP_SHAPE_H_
#define HEXDELTA_TOOLS_ASM_LOOP_SHAPE_H_

#include <array>
#include <cstdint>

namespace hexdelta {

// From the first instruction after a up to X.
inline constexpr std::array<uint8_t, 8> kLoopHead = {0, 15, 15, 0, 1, 2, 15, 0};
inline constexpr int32_t kLoopHeadLength = static_cast<int32_t>(kLoopHead.size());
inline constexpr uint8_t kLoopBodyEnd = 3;
inline constexpr uint8_t kLoopClose = 11;

inline constexpr uint8_t LoopShape(uint8_t digit, int a) {
  return a == 0 ? digit : static_cast<uint8_t>(15 - digit);
}

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_ASM_LOOP_SHAPE_H_
