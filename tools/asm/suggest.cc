#include "asm/suggest.h"

#include <algorithm>

namespace hexdelta {
namespace {

size_t Edits(std::string_view a, std::string_view b) {
  // Rows of the edit table: two back, one back, this one.
  std::vector<size_t> before(b.size() + 1);
  std::vector<size_t> last(b.size() + 1);
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) last[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
    }
    before.swap(last);
    last.swap(row);
  }
  return last[b.size()];
}

}  // namespace

std::string ClosestWord(std::string_view word, const std::vector<std::string_view>& candidates) {
  // Two letters or fewer are too few to tell a slip from another word.
  if (word.size() <= 2) return "";
  const size_t allowed = word.size() <= 4 ? 1 : 2;
  std::string best;
  size_t bestEdits = allowed + 1;
  for (const std::string_view candidate : candidates) {
    const size_t edits = Edits(word, candidate);
    // A tie goes to a word with the same first letter, as slips rarely hit it.
    const bool sameStart = !word.empty() && !candidate.empty() && word[0] == candidate[0];
    const bool bestSameStart = !best.empty() && best[0] == word[0];
    if (edits > 0 && (edits < bestEdits || (edits == bestEdits && sameStart && !bestSameStart))) {
      best = std::string(candidate);
      bestEdits = edits;
    }
  }
  return best;
}

}  // namespace hexdelta
