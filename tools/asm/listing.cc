/*
 * Prepares source text for a listing: splits it into lines and makes a line fit to stand between
 * slashes.
 */
#include "asm/listing.h"

namespace hexdelta {

std::string CommentText(std::string_view line) {
  std::string text(line);
  while (!text.empty() &&
         (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) {
    text.pop_back();
  }
  for (char& c : text) {
    if (c == '/') c = '|';
  }
  return text;
}

std::vector<std::string_view> SourceLines(std::string_view source) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t end = source.find('\n'); end != std::string_view::npos;
       end = source.find('\n', start)) {
    lines.push_back(source.substr(start, end - start));
    start = end + 1;
  }
  // Runs even after a final newline, so "a\n" gives "a" and "", and an empty source one empty
  // line.
  lines.push_back(source.substr(start));
  return lines;
}

}  // namespace hexdelta
