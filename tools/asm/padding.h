// Padding: instruction runs with no net effect, used to bring the previous
// digit to one that a loop or a halt needs.
#ifndef HEXDELTA_TOOLS_ASM_PADDING_H_
#define HEXDELTA_TOOLS_ASM_PADDING_H_

#include <cstdint>
#include <vector>

namespace hexdelta {

// The digits of the shortest padding that leads from the previous digit
// `from` to the digit `to`: empty when they are equal. Every pair is joined.
const std::vector<uint8_t>& PaddingDigits(uint8_t from, uint8_t to);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_ASM_PADDING_H_
