/*
 * Trims only the end, so indentation stays and a line of blanks comes out empty.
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

}  // namespace hexdelta
