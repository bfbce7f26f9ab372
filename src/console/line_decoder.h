// The byte-at-a-time decoder behind the console's line reading.
#ifndef HEXDELTA_CONSOLE_LINE_DECODER_H_
#define HEXDELTA_CONSOLE_LINE_DECODER_H_

#include <cstdint>

#include "console/console.h"

namespace hexdelta {

// Lead bytes announce how many bytes follow; no following byte is checked.
struct LineDecoder {
  int32_t value = 0;
  int pending = 0;         // following bytes still to take
  bool zeroValue = false;  // lead byte from 240 up: the value is 0
};

// A decoded value of 10 or 0 ends the line, 13 is dropped, and any other
// value adds the character of its low 16 bits.
inline bool FinishLineValue(int32_t value, Text* line) {
  if (value == 10 || value == 0) return true;
  if (value != 13) {
    line->push_back(static_cast<char16_t>(static_cast<uint32_t>(value) & 0xFFFFU));
  }
  return false;
}

// Takes one byte; returns true when it ended the line.
inline bool FeedLineDecoder(LineDecoder& decoder, uint8_t byte, Text* line) {
  if (decoder.pending == 0) {
    if (byte < 128) return FinishLineValue(byte, line);
    if (byte < 224) {
      decoder.value = (static_cast<int32_t>(byte) - 192) * 64;
      decoder.pending = 1;
    } else if (byte < 240) {
      decoder.value = (static_cast<int32_t>(byte) - 224) * 4096;
      decoder.pending = 2;
    } else {
      decoder.value = 0;
      decoder.zeroValue = true;
      decoder.pending = 2;
    }
    return false;
  }
  --decoder.pending;
  if (!decoder.zeroValue) {
    const int32_t weight = decoder.pending == 1 ? 64 : 1;
    decoder.value += (static_cast<int32_t>(byte) - 128) * weight;
  }
  if (decoder.pending != 0) return false;
  decoder.zeroValue = false;
  return FinishLineValue(decoder.value, line);
}

}  // namespace hexdelta

#endif  // HEXDELTA_CONSOLE_LINE_DECODER_H_
