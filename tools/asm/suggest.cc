#include "asm/suggest.h"

#include <algorithm>

namespace hexdelta {
namespace {

// The edits from a to b, or `most` + 1 when there are more than `most`.
// Only the band of the table within `most` of its diagonal can hold so few,
// so each row is that band, and a row all past `most` ends the count.
size_t Edits(std::string_view a, std::string_view b, size_t most) {
  const size_t over = most + 1;
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > most) return over;
  // Rows of the edit table: two back, one back, this one.
  std::vector<size_t> before(b.size() + 1, over);
  std::vector<size_t> last(b.size() + 1, over);
  std::vector<size_t> row(b.size() + 1, over);
  for (size_t j = 0; j <= std::min(b.size(), most); ++j) last[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    const size_t first = i > most ? i - most : 1;
    const size_t end = std::min(b.size(), i + most);
    row[first - 1] = first == 1 && i <= most ? i : over;
    size_t least = row[first - 1];
    for (size_t j = first; j <= end; ++j) {
      const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + change, over});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
      least = std::min(least, row[j]);
    }
    if (least > most) return over;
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
    const size_t edits = Edits(word, candidate, allowed);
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
