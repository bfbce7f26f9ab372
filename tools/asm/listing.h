// What the assembler's and the translator's listings share: digits on the
// left of each row, the source line beside them in a comment.
#ifndef HEXDELTA_TOOLS_ASM_LISTING_H_
#define HEXDELTA_TOOLS_ASM_LISTING_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace hexdelta {

inline constexpr char kHexDigits[] = "0123456789abcdef";
// The column where a row's comment starts, when its digits leave room.
inline constexpr size_t kCommentColumn = 24;

// A source line as comment text: trailing blanks dropped, and every "/" made
// "|", since the loader toggles comments at each one.
std::string CommentText(std::string_view line);

// The source split at each "\n", without the line ends; a source that ends
// with one has an empty line last.
std::vector<std::string_view> SourceLines(std::string_view source);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_ASM_LISTING_H_
