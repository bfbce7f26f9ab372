// "Did you mean": the known word closest to a misspelt one.
#ifndef HEXDELTA_TOOLS_ASM_SUGGEST_H_
#define HEXDELTA_TOOLS_ASM_SUGGEST_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace hexdelta {

// The candidate fewest edits away (a letter added, dropped, changed, or two
// neighbours swapped), if that is few enough for a slip: one edit in a word
// of three or four letters, two in a longer one, none in a shorter one; of two as close, the one with
// the word's first letter. Empty when none is.
// Each "did you mean" compares the word with every known one, so past this
// many unknown words or names in a text the rest get none.
inline constexpr size_t kMostSuggestions = 100;

std::string ClosestWord(std::string_view word, const std::vector<std::string_view>& candidates);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_ASM_SUGGEST_H_
