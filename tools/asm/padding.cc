#include "asm/padding.h"

#include <array>
#include <queue>
#include <string_view>
#include <utility>

#include "core/opcodes.h"

namespace hexdelta {
namespace {

// Runs that undo themselves. A halt mark alone is harmless once the next
// instruction clears the count, so it never stands at either end of a run
// and the runs never put two in a row.
constexpr std::array<std::string_view, 8> kBlocks = {"<>",  "><",  "+-",  "-+",
                                                     "<_>", ">_<", "+_-", "-_+"};

int OpcodeOf(char symbol) {
  for (const OpcodeInfo& info : kOpcodeTable) {
    if (info.symbol == symbol) return info.code;
  }
  return 0;
}

// Every digit sequence that a block can take after the previous digit `from`.
void BlockDigits(std::string_view block, int from, std::vector<uint8_t> prefix,
                 std::vector<std::vector<uint8_t>>* out) {
  if (block.empty()) {
    out->push_back(std::move(prefix));
    return;
  }
  const int op = OpcodeOf(block.front());
  const std::array<int, 2> candidates = {from - op, from + op};
  for (size_t i = 0; i < (op == 0 ? 1U : 2U); ++i) {
    const int next = candidates[i];
    if (next < 0 || next > 15) continue;
    std::vector<uint8_t> longer = prefix;
    longer.push_back(static_cast<uint8_t>(next));
    BlockDigits(block.substr(1), next, std::move(longer), out);
  }
}

using Table = std::array<std::array<std::vector<uint8_t>, 16>, 16>;

// Shortest paths over the 16 digits, the blocks being the edges.
Table BuildTable() {
  Table table;
  for (int from = 0; from < 16; ++from) {
    std::array<bool, 16> done{};
    std::array<bool, 16> reached{};
    reached[static_cast<size_t>(from)] = true;
    using Entry = std::pair<size_t, int>;  // length, digit
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    queue.push({0, from});
    while (!queue.empty()) {
      const int at = queue.top().second;
      queue.pop();
      if (done[static_cast<size_t>(at)]) continue;
      done[static_cast<size_t>(at)] = true;
      const std::vector<uint8_t>& path =
          table[static_cast<size_t>(from)][static_cast<size_t>(at)];
      for (const std::string_view block : kBlocks) {
        std::vector<std::vector<uint8_t>> ways;
        BlockDigits(block, at, {}, &ways);
        for (const std::vector<uint8_t>& way : ways) {
          const size_t to = way.back();
          std::vector<uint8_t>& best = table[static_cast<size_t>(from)][to];
          if (reached[to] && best.size() <= path.size() + way.size()) continue;
          reached[to] = true;
          best = path;
          best.insert(best.end(), way.begin(), way.end());
          queue.push({best.size(), static_cast<int>(to)});
        }
      }
    }
  }
  return table;
}

}  // namespace

const std::vector<uint8_t>& PaddingDigits(uint8_t from, uint8_t to) {
  static const Table table = BuildTable();
  return table[from & 15U][to & 15U];
}

}  // namespace hexdelta
