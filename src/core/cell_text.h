// The bytes "." and ":" write for each cell value, as the console channel
// encodes FormatInt and CharFromCode of it, ready to be copied.
#ifndef HEXDELTA_CORE_CELL_TEXT_H_
#define HEXDELTA_CORE_CELL_TEXT_H_

#include <array>
#include <cstdint>

namespace hexdelta {

struct CellText {
  std::array<uint8_t, 4> bytes;  // the first `size` count
  uint8_t size;
};

constexpr std::array<CellText, 256> MakeNumberTexts() {
  std::array<CellText, 256> texts{};
  for (uint32_t v = 0; v < 256; ++v) {
    CellText& t = texts[v];
    if (v >= 100) t.bytes[t.size++] = static_cast<uint8_t>('0' + v / 100);
    if (v >= 10) t.bytes[t.size++] = static_cast<uint8_t>('0' + v / 10 % 10);
    t.bytes[t.size++] = static_cast<uint8_t>('0' + v % 10);
  }
  return texts;
}

constexpr std::array<CellText, 256> MakeCharTexts() {
  std::array<CellText, 256> texts{};
  for (uint32_t v = 0; v < 256; ++v) {
    CellText& t = texts[v];
    if (v < 128) {
      t.bytes[t.size++] = static_cast<uint8_t>(v);
    } else {
      t.bytes[t.size++] = static_cast<uint8_t>(192 + v / 64);
      t.bytes[t.size++] = static_cast<uint8_t>(128 + v % 64);
    }
  }
  return texts;
}

inline constexpr std::array<CellText, 256> kNumberTexts = MakeNumberTexts();
inline constexpr std::array<CellText, 256> kCharTexts = MakeCharTexts();

}  // namespace hexdelta

#endif  // HEXDELTA_CORE_CELL_TEXT_H_
