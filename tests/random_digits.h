// Random programs as digits, for the engine tests and the benchmark that set
// the engines against each other on code nobody wrote for them.
#ifndef HEXDELTA_TESTS_RANDOM_DIGITS_H_
#define HEXDELTA_TESTS_RANDOM_DIGITS_H_

#include <array>
#include <cstddef>
#include <random>
#include <string>

namespace hexdelta {

// Digits picked by the opcode each makes after the digit before it, the
// opcodes weighted by `weights`; an opcode out of reach from the digit before
// leaves a digit drawn at random.
inline std::string RandomDigitsByOpcode(std::mt19937_64& random, size_t length,
                                        const std::array<int, 16>& weights) {
  std::discrete_distribution<int> opcode(weights.begin(), weights.end());
  std::string digits;
  int previous = 0;
  for (size_t i = 0; i < length; ++i) {
    const int op = opcode(random);
    int digit = static_cast<int>(random() % 16);
    if (previous + op <= 15 && (previous - op < 0 || random() % 2 == 0)) {
      digit = previous + op;
    } else if (previous - op >= 0) {
      digit = previous - op;
    }
    digits += "0123456789abcdef"[digit];
    previous = digit;
  }
  return digits;
}

}  // namespace hexdelta

#endif  // HEXDELTA_TESTS_RANDOM_DIGITS_H_
