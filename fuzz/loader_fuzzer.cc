// The loader over arbitrary bytes, whole and cut into arbitrary blocks,
// against a plain reading of which bytes are digits outside comments.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/driver.h"
#include "fuzz_check.h"

namespace {

// Each slash flips the comment state, so a comment left open hides every byte up to the end:
// "1/2/a" gives the nibbles 1 and 10 and ends outside a comment. Outside comments, bytes that are
// not hex digits are skipped.
std::vector<hexdelta::Nibble> OracleNibbles(const uint8_t* data, size_t size,
                                            bool* endsInComment) {
  std::vector<hexdelta::Nibble> nibbles;
  bool inComment = false;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t c = data[i];
    if (c == '/') {
      inComment = !inComment;
    } else if (inComment) {
      continue;
    } else if (c >= '0' && c <= '9') {
      nibbles.push_back(static_cast<hexdelta::Nibble>(c - '0'));
    } else if (c >= 'a' && c <= 'f') {
      nibbles.push_back(static_cast<hexdelta::Nibble>(c - 'a' + 10));
    } else if (c >= 'A' && c <= 'F') {
      nibbles.push_back(static_cast<hexdelta::Nibble>(c - 'A' + 10));
    }
  }
  *endsInComment = inComment;
  return nibbles;
}

void CheckProgram(const hexdelta::ProgramCode& program,
                  const std::vector<hexdelta::Nibble>& nibbles) {
  FUZZ_CHECK(program.codeLength == static_cast<int64_t>(nibbles.size()));
  // A program without digits has length 0, yet its code must hold a single zero nibble and none of
  // the usual spare cells.
  if (nibbles.empty()) {
    FUZZ_CHECK(program.code == std::vector<hexdelta::Nibble>{0});
    return;
  }
  // The digits must be followed by exactly kSpareCells zeros, which codeLength leaves out.
  std::vector<hexdelta::Nibble> expected = nibbles;
  expected.resize(nibbles.size() + hexdelta::kSpareCells, 0);
  FUZZ_CHECK(program.code == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bool endsInComment = false;
  const std::vector<hexdelta::Nibble> nibbles = OracleNibbles(data, size, &endsInComment);

  const hexdelta::ProgramCode program = hexdelta::LoadSourceFromMemory(
      std::string_view(reinterpret_cast<const char*>(data), size));
  CheckProgram(program, nibbles);

  // Block lengths come from the data itself, so the cuts fall anywhere; an
  // empty block between two of them must change nothing.
  hexdelta::SourceDecoder blocks;
  std::vector<hexdelta::Nibble> digits;
  size_t done = 0;
  size_t cut = 0;
  while (done < size) {
    // A block is 1 to 16 bytes, clipped to what is left, so the loop always advances and stops
    // exactly at size; a byte of 37 gives 37 % 16 + 1 = 6. The modulo by size cannot divide by
    // zero, as empty input never enters the loop.
    const size_t length = std::min<size_t>(size - done, data[cut % size] % 16U + 1U);
    cut += 7;
    hexdelta::DecodeSourceBytes(blocks, data + done, length, &digits);
    hexdelta::DecodeSourceBytes(blocks, data + done + length, 0, &digits);
    done += length;
  }
  // The decoder has to carry its comment state from block to block, since a comment may open in
  // one and close in another.
  FUZZ_CHECK((blocks.inComment != 0) == endsInComment);
  hexdelta::ProgramCode fromBlocks;
  hexdelta::FinishProgram(std::move(digits), &fromBlocks);
  CheckProgram(fromBlocks, nibbles);
  return 0;
}
