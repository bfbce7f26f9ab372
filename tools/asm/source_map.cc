/*
 * Writes a list of source spans as text and reads it back. Both directions carry a current file
 * from line to line, starting with the map's own source, so a "file" line is needed only where the
 * file changes. Reading consumes the text line by line through NextLine and each span line field
 * by field through ReadField, and stops at the first wrong line.
 */
#include "asm/source_map.h"

#include <charconv>
#include <limits>

namespace hexdelta {
namespace {

constexpr std::string_view kHeader = "hexdelta source map 1";
constexpr std::string_view kSourcePrefix = "source ";
constexpr std::string_view kFilePrefix = "file ";

// The next line of `text` from `*next`, without its line end.
std::string_view NextLine(std::string_view text, size_t* next) {
  // At the end of the text this gives an empty line and leaves `*next` there, so a map cut short
  // fails the header checks.
  const size_t end = text.find('\n', *next);
  const size_t stop = end == std::string_view::npos ? text.size() : end;
  std::string_view line = text.substr(*next, stop - *next);
  *next = end == std::string_view::npos ? text.size() : end + 1;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// A decimal number and the blank after it; false when there is none.
template <typename Int>
bool ReadField(std::string_view* line, Int* value, bool last) {
  const char* begin = line->data();
  const char* end = begin + line->size();
  // No leading blank or plus sign is accepted, and a number too large for `Int` fails too. From "0
  // 4 12" the first call takes 0 and leaves "4 12".
  const auto [stop, ec] = std::from_chars(begin, end, *value);
  if (ec != std::errc() || stop == begin) return false;
  line->remove_prefix(static_cast<size_t>(stop - begin));
  if (last) return line->empty();
  if (line->empty() || line->front() != ' ') return false;
  line->remove_prefix(1);
  return true;
}

}  // namespace

std::string FormatSourceMap(const std::vector<SourceSpan>& spans,
                            std::string_view sourceName) {
  std::string text(kHeader);
  text += "\n";
  text += kSourcePrefix;
  text += sourceName;
  text += "\n";
  std::string file;
  for (const SourceSpan& s : spans) {
    if (s.file != file) {
      file = s.file;
      text += kFilePrefix;
      // Spans from "", "lib" and "" again give no line, then "file lib", then "file " with the
      // source's name.
      text += file.empty() ? sourceName : std::string_view(file);
      text += "\n";
    }
    text += std::to_string(s.firstPosition) + " " + std::to_string(s.lastPosition) + " " +
            std::to_string(s.line) + "\n";
  }
  return text;
}

bool ParseSourceMap(std::string_view text, std::vector<SourceSpan>* spans,
                    std::string* err) {
  // Spans read before a wrong line stay in `spans` when the result is false.
  spans->clear();
  size_t next = 0;
  if (NextLine(text, &next) != kHeader) {
    *err = "line 1: not a hexdelta source map (it must begin with \"" +
           std::string(kHeader) + "\")";
    return false;
  }
  const std::string_view sourceLine = NextLine(text, &next);
  if (sourceLine.substr(0, kSourcePrefix.size()) != kSourcePrefix) {
    *err = "line 2: the map must name its source as \"source PATH\"";
    return false;
  }
  const std::string_view source = sourceLine.substr(kSourcePrefix.size());
  int64_t end = 0;  // the first position a further span may take
  std::string file;  // of the spans that follow; empty for the source
  // Two lines are already read, hence 3. A blank line counts as a span line and fails.
  for (int number = 3; next < text.size(); ++number) {
    std::string_view line = NextLine(text, &next);
    if (line.substr(0, kFilePrefix.size()) == kFilePrefix) {
      line.remove_prefix(kFilePrefix.size());
      file = line == source ? "" : std::string(line);
      continue;
    }
    SourceSpan s{};
    const std::string where = "line " + std::to_string(number) + ": ";
    if (!ReadField(&line, &s.firstPosition, false) ||
        !ReadField(&line, &s.lastPosition, false) || !ReadField(&line, &s.line, true)) {
      *err = where + "expected FIRST LAST LINE, three decimal numbers";
      return false;
    }
    s.file = file;
    // After a span 0 to 4, `end` is 5: a span from 5 or later passes, one from 4 does not.
    // Starting at 0, `end` also rules out negative positions.
    if (s.firstPosition < end || s.lastPosition < s.firstPosition || s.line < 1) {
      *err =
          where + "spans must be in position order, not overlap, and name a line from 1";
      return false;
    }
    // The largest value has to be refused here, or the addition below would overflow.
    if (s.lastPosition == std::numeric_limits<int64_t>::max()) {
      *err = where + "position out of range";
      return false;
    }
    end = s.lastPosition + 1;
    spans->push_back(s);
  }
  return true;
}

}  // namespace hexdelta
