// The source map: which assembler source line each digit of a program came
// from, for tools that show the source beside a run.
#ifndef HEXDELTA_TOOLS_ASM_SOURCE_MAP_H_
#define HEXDELTA_TOOLS_ASM_SOURCE_MAP_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hexdelta {

struct SourceSpan {
  int64_t firstPosition;  // 0-based digit positions in the program, inclusive
  int64_t lastPosition;
  int line;  // 1-based line of the assembler source
  std::string file = "";  // the included file it stands in; empty for the map's source
};

// The text of a map file: a header naming the source, then one
// "FIRST LAST LINE" line per span; a line "file PATH" before spans from
// another file says which, and the source's own PATH goes back to it.
std::string FormatSourceMap(const std::vector<SourceSpan>& spans,
                            std::string_view sourceName);

// Reads what FormatSourceMap writes; spans must come in position order and
// must not overlap. False with `err` naming the map's line that is wrong.
bool ParseSourceMap(std::string_view text, std::vector<SourceSpan>* spans,
                    std::string* err);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_ASM_SOURCE_MAP_H_
