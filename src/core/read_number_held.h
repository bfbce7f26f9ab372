// The number of a "," line that the input has already read whole, taken
// from the bytes in place: plain ASCII lines, the common ones, without the
// channel's decoder; any other byte gives the line to the decoder.
#ifndef HEXDELTA_CORE_READ_NUMBER_HELD_H_
#define HEXDELTA_CORE_READ_NUMBER_HELD_H_

#include <cstdint>

namespace hexdelta {

// A line of [begin, end) read whole: its number, and the first byte after
// its end.
struct HeldLine {
  int32_t number = 0;
  const uint8_t* after = nullptr;
};

// The line from `begin` when every byte up to its end is below 128; false
// (nothing decided) when a byte from 128 up or `end` comes first.
bool ReadAsciiNumberLine(const uint8_t* begin, const uint8_t* end, HeldLine* line);

// The same line as the channel decodes any bytes; false when `end` comes
// before the line's end.
bool ReadDecodedNumberLine(const uint8_t* begin, const uint8_t* end, HeldLine* line);

}  // namespace hexdelta

#endif  // HEXDELTA_CORE_READ_NUMBER_HELD_H_
