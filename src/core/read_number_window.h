// The cell a short ASCII "," line gives, read from one 16-byte window with
// SSE2 compares, so that the notations, blanks and digit counts of varied
// lines cost no branch the processor could mispredict. Only on x86-64;
// elsewhere the byte loop of read_number_held.h reads every line.
#ifndef HEXDELTA_CORE_READ_NUMBER_WINDOW_H_
#define HEXDELTA_CORE_READ_NUMBER_WINDOW_H_

#if defined(__SSE2__) && defined(__x86_64__)
#define HEXDELTA_NUMBER_WINDOW 1

#include <emmintrin.h>

#include <cstdint>

namespace hexdelta {

// A line of a window: the number's low 8 bits, and the first byte after
// the line's end.
struct WindowLine {
  uint8_t cell = 0;
  const uint8_t* after = nullptr;
};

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

// What a digit adds to the low 8 bits, by the number of digits after it:
// base^k modulo 256, which is 0 from the ninth digit from the end on (the
// second for "$"). Entry 15 is for the last digit, 16 on for none; 16 - end
// is where the weights of a line whose digits end at `end` start.
alignas(16) inline constexpr int16_t kWeights[3][32] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 128, 64, 160, 16, 232, 100, 10, 1},  // decimal
    {0, 0, 0, 0, 0, 0, 0, 0, 128, 64, 32, 16, 8, 4, 2, 1},        // "%"
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 1}};           // "$"

}  // namespace number_window

// The line at `window`, whose 16 bytes may all be read, when it ends
// within them, holds only bytes below 128 and has no carriage return
// between two of its digits; false (nothing decided) otherwise.
inline bool ReadWindowLine(const uint8_t* window, WindowLine* line) {
  using namespace number_window;  // NOLINT(google-build-using-namespace)
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window));
  const uint32_t ends = Bits(_mm_or_si128(Equal(x, '\n'), Equal(x, '\0')));
  const auto length = static_cast<uint32_t>(__builtin_ctz(ends | 0x10000U));
  if (length == 16) return false;
  const uint32_t before = (1U << length) - 1;
  if ((Bits(x) & before) != 0) return false;

  // The line's end is no blank, sign, notation or digit, so every scan
  // below stops there at the latest. Carriage returns are blanks too, and
  // are stepped over after the sign and the notation. Bytes 9 to 13 are
  // the blanks but for the line end (10), which the mask leaves out. The
  // sign and the notation are single bytes, read as such.
  const uint32_t returns = Bits(Equal(x, '\r'));
  const uint32_t blanks = Bits(_mm_or_si128(Equal(x, ' '), Within(x, 9, 4))) & before;
  uint32_t at = PastBits(blanks, 0);
  const uint8_t sign = window[at];
  const uint32_t negative = sign == '-' ? 1U : 0U;
  at = PastBits(returns, at + (negative | (sign == '+' ? 1U : 0U)));
  const uint8_t mark = window[at];
  const uint32_t binary = mark == '%' ? 1U : 0U;
  const uint32_t hex = mark == '$' ? 1U : 0U;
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

  // Every hexadecimal digit's value, 0 for any other byte: no digit stands
  // before `at`, and the weights are 0 from `digitsEnd` on.
  const __m128i values =
      _mm_and_si128(_mm_or_si128(decimals, letters),
                    _mm_add_epi8(_mm_and_si128(x, _mm_set1_epi8(0x0F)),
                                 _mm_and_si128(letters, _mm_set1_epi8(9))));
  const int16_t* const weights = kWeights[notation] + 16 - digitsEnd;
  const __m128i zero = _mm_setzero_si128();
  __m128i sum = _mm_add_epi32(
      _mm_madd_epi16(_mm_unpacklo_epi8(values, zero),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights))),
      _mm_madd_epi16(_mm_unpackhi_epi8(values, zero),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 8))));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
  const auto value = static_cast<uint32_t>(_mm_cvtsi128_si32(sum));
  line->cell = static_cast<uint8_t>(negative != 0 ? 0U - value : value);
  line->after = window + length + 1;
  return true;
}

}  // namespace hexdelta

#endif
#endif  // HEXDELTA_CORE_READ_NUMBER_WINDOW_H_
