// Which assembler source line each program position came from, for the
// tracer's --source and --map.
#ifndef HEXDELTA_TOOLS_TRACE_SOURCE_LINES_H_
#define HEXDELTA_TOOLS_TRACE_SOURCE_LINES_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace hexdelta {

struct SourceLines {
  struct Span {
    int64_t firstPosition;  // inclusive
    int64_t lastPosition;
    int line;  // 1-based
    size_t file;  // 0: the source; else included[file - 1]
  };
  std::vector<Span> spans;         // in position order, not overlapping
  std::vector<std::string> texts;  // texts[line - 1]; may be shorter than the lines
  std::vector<std::string> included;  // files whose code the map places
  std::vector<std::map<int, std::string>> includedTexts;  // by file: line -> text
};

// From a program file as hexdelta-asm writes it: each line holds the digits
// of one source line and that line as a comment. A digit's line is the
// program file's line; its text is the comment on that line. The rows of
// included code after an include's row, "FILE:LINE: text", name their file
// and line instead, and are not counted as lines of the source.
SourceLines SourceLinesFromComments(std::string_view programText);

// From a map written by hexdelta-asm -m; `sourceText` (may be empty) is the
// source the map names, for the texts.
bool SourceLinesFromMap(std::string_view mapText, std::string_view sourceText,
                        SourceLines* lines, std::string* err);

// Gives the lines of included[index] their texts.
void SetIncludedText(SourceLines* lines, size_t index, std::string_view text);

// The source name a map gives on its second line; empty when it has none.
std::string SourceNameInMap(std::string_view mapText);

// "L12 text" for the position's line ("lib.hda:L3 text" in an included file),
// or "" when no line holds it.
std::string DescribeSourceLine(const SourceLines& lines, int64_t position);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_TRACE_SOURCE_LINES_H_
