// Constants: the shortest run of "+", "-" and "(" (double) that changes a
// cell as asked, with the digits it takes.
//
// A run of n doublings turns x into 2^n x + c, and 2^8 x is 0 modulo 256, so
// eight of them make any cell 0 and a run that doubles can only be exact for
// every x when it ends on a constant. Adding to a cell of unknown value
// therefore takes "+" and "-" alone; setting it may double.
#ifndef HEXDELTA_TOOLS_ASM_CONSTANTS_H_
#define HEXDELTA_TOOLS_ASM_CONSTANTS_H_

#include <array>
#include <cstdint>
#include <vector>

namespace hexdelta {

struct CellChange {
  bool startKnown = false;  // else the cell holds some value x
  uint8_t start = 0;        // when known
  bool endKnown = false;    // else the cell is to become x + end
  uint8_t end = 0;
};

inline constexpr int32_t kNoConstant = -1;

// After the digit `from`, the fewest instructions that make the change and
// end on each digit; kNoConstant where none does. The searches behind it are
// kept for the life of the process (at most 17 MB), since assemblies repeat
// the same constants.
std::array<int32_t, 16> ConstantCosts(const CellChange& change, int from);

// The digits of one such shortest run from `from` to `to`.
std::vector<uint8_t> ConstantDigits(const CellChange& change, int from, int to);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_ASM_CONSTANTS_H_
