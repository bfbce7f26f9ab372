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

// Takes one byte; true when it completes a value (which may be negative: lead
// bytes 128 to 191 are taken as they come).
inline bool DecodeLineByte(LineDecoder& decoder, uint8_t byte, int32_t* value) {
  if (decoder.pending == 0) {
    if (byte < 128) {
      *value = byte;
      return true;
    }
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
  *value = decoder.value;
  return true;
}

// A decoded value of 10 or 0 ends the line, 13 is dropped, and any other
// value gives `take` the character of its low 16 bits. True at the line's end.
template <typename TakeChar>
bool TakeLineValue(int32_t value, TakeChar& take) {
  if (value == 10 || value == 0) return true;
  if (value != 13) take(static_cast<char16_t>(static_cast<uint32_t>(value) & 0xFFFFU));
  return false;
}

// Takes one byte; returns true when it ended the line.
inline bool FeedLineDecoder(LineDecoder& decoder, uint8_t byte, Text* line) {
  int32_t value = 0;
  auto append = [line](char16_t c) { line->push_back(c); };
  return DecodeLineByte(decoder, byte, &value) && TakeLineValue(value, append);
}

// Flushes the output (see FlushBeforeRead), then reads one line from the
// input, handing each of its characters to `take`; the end of input ends the
// process as a failed read.
template <typename TakeChar>
void ReadLineCharacters(Console& console, TakeChar take) {
  FlushBeforeRead(console);
  LineDecoder decoder;
  int32_t value = 0;
  for (;;) {
    if (console.inputNext == console.inputEnd && !FillInput(console)) {
      FlushOutput(console);
      FailConsole(console, kReadFailureMessage);
    }
    // The bytes already read are walked from a local cursor, so that the
    // console's fields are not stored back after every byte.
    const uint8_t* const bytes = console.input.data();
    size_t next = console.inputNext;
    const size_t end = console.inputEnd;
    while (next != end) {
      if (DecodeLineByte(decoder, bytes[next++], &value) && TakeLineValue(value, take)) {
        console.inputNext = next;
        MarkLineEnd(console);
        return;
      }
    }
    console.inputNext = next;
  }
}

}  // namespace hexdelta

#endif  // HEXDELTA_CONSOLE_LINE_DECODER_H_
