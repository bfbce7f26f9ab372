// The number of a short ASCII "," line read from one 16-byte window with
// SSE2 compares, so that the notations, blanks and digit counts of varied
// lines cost no branch the processor could mispredict. Only on x86-64;
// elsewhere the byte loop of read_number_held.h reads every line.
#ifndef HEXDELTA_CORE_READ_NUMBER_WINDOW_H_
#define HEXDELTA_CORE_READ_NUMBER_WINDOW_H_

#if defined(__SSE2__) && defined(__x86_64__)
#define HEXDELTA_NUMBER_WINDOW 1

#include <emmintrin.h>

#include <cstdint>

#include "core/read_number_held.h"

namespace hexdelta {
namespace number_window {

// One bit for each byte of the window, bit i for byte i.
inline uint32_t Bits(__m128i bytes) {
  return static_cast<uint32_t>(_mm_movemask_epi8(bytes));
}

inline __m128i Equal(__m128i bytes, char c) {
  return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c));
}

// Bytes from `low` to `low + span`.
inline __m128i Within(__m128i bytes, char low, char span) {
  const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8(low));
  return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(span)), offset);
}

// The first position from `at` on whose bit is clear; `bits` has 16 at
// most, so there is one.
inline uint32_t PastBits(uint32_t bits, uint32_t at) {
  return at + static_cast<uint32_t>(__builtin_ctz(~(bits >> at)));
}

struct Notation {
  uint64_t base;
  uint64_t base2;
  uint64_t base4;
  uint64_t powers[8];  // base^0 .. base^7
};

// Decimal, binary ("%"), hexadecimal ("$").
inline constexpr Notation kNotations[3] = {
    {10, 100, 10000, {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000}},
    {2, 4, 16, {1, 2, 4, 8, 16, 32, 64, 128}},
    {16, 256, 65536, {1, 16, 256, 4096, 65536, 1U << 20U, 1U << 24U, 1U << 28U}}};

// Eight digit values, the first in the lowest byte, as one number.
inline uint64_t Combine(uint64_t digits, const Notation& n) {
  digits = (digits * n.base + (digits >> 8U)) & 0x00FF00FF00FF00FFU;
  digits = (digits * n.base2 + (digits >> 16U)) & 0x0000FFFF0000FFFFU;
  return (digits * n.base4 + (digits >> 32U)) & 0xFFFFFFFFU;
}

}  // namespace number_window

// The line at `window`, whose 16 bytes may all be read, when it ends
// within them, holds only bytes below 128 and has no carriage return
// between two of its digits; false (nothing decided) otherwise.
inline bool ReadWindowNumberLine(const uint8_t* window, HeldLine* line) {
  using namespace number_window;  // NOLINT(google-build-using-namespace)
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window));
  const uint32_t ends = Bits(_mm_or_si128(Equal(x, '\n'), Equal(x, '\0')));
  const auto length = static_cast<uint32_t>(__builtin_ctz(ends | 0x10000U));
  if (length == 16 || (Bits(x) & ((1U << length) - 1)) != 0) return false;

  // The line's end is no blank, sign, notation or digit, so every scan
  // below stops there at the latest. Carriage returns are blanks too, and
  // are stepped over after the sign and the notation.
  const uint32_t returns = Bits(Equal(x, '\r'));
  const uint32_t blanks =
      Bits(_mm_or_si128(_mm_or_si128(Equal(x, ' '), Equal(x, '\t')), Within(x, 11, 2)));
  uint32_t at = PastBits(blanks, 0);
  const bool negative = ((Bits(Equal(x, '-')) >> at) & 1U) != 0;
  at = PastBits(returns,
                at + ((Bits(_mm_or_si128(Equal(x, '+'), Equal(x, '-'))) >> at) & 1U));
  const uint32_t binary = (Bits(Equal(x, '%')) >> at) & 1U;
  const uint32_t hex = (Bits(Equal(x, '$')) >> at) & 1U;
  at = PastBits(returns, at + (binary | hex));

  const __m128i decimals = Within(x, '0', 9);
  const __m128i letters = Within(_mm_or_si128(x, _mm_set1_epi8(0x20)), 'a', 5);
  const uint32_t notation = binary + 2 * hex;
  const uint32_t digitBits[3] = {Bits(decimals), Bits(Within(x, '0', 1)),
                                 Bits(_mm_or_si128(decimals, letters))};
  const uint32_t digits = digitBits[notation];
  const uint32_t digitsEnd = PastBits(digits, at);
  // A carriage return between two digits: the byte loop takes that line.
  if (((digits >> PastBits(returns, digitsEnd)) & 1U) != 0) return false;

  // The digits' values, every other byte 0.
  const __m128i index =
      _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i keep = _mm_and_si128(
      _mm_cmpgt_epi8(index, _mm_set1_epi8(static_cast<char>(static_cast<int>(at) - 1))),
      _mm_cmplt_epi8(index, _mm_set1_epi8(static_cast<char>(digitsEnd))));
  const __m128i values =
      _mm_and_si128(keep, _mm_add_epi8(_mm_and_si128(x, _mm_set1_epi8(0x0F)),
                                       _mm_and_si128(letters, _mm_set1_epi8(9))));
  const auto first = static_cast<uint64_t>(_mm_cvtsi128_si64(values));
  const auto second =
      static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(values, values)));

  // The last digit goes to the top byte of its word: of the first when the
  // digits end within it, else of the second, after a whole first word.
  const Notation& n = kNotations[notation];
  const uint32_t pastEight = 0U - static_cast<uint32_t>(digitsEnd > 8);
  const uint32_t firstShift = (8 * (8 - digitsEnd)) & 63U & ~pastEight;
  const uint32_t secondShift = (8 * (16 - digitsEnd)) & 63U & pastEight;
  const uint64_t scale = n.powers[(digitsEnd - 8) & pastEight & 7U];
  // Wraps modulo 2^32 by design.
  const auto value = static_cast<uint32_t>(Combine(first << firstShift, n) * scale +
                                           Combine(second << secondShift, n));
  line->number = static_cast<int32_t>(negative ? 0U - value : value);
  line->after = window + length + 1;
  return true;
}

}  // namespace hexdelta

#endif
#endif  // HEXDELTA_CORE_READ_NUMBER_WINDOW_H_
