// The assembler over arbitrary text: it never crashes, refuses with errors
// that name a place, and what it accepts has a source map that covers every
// digit of the program, line by line in order, and a listing from which the
// tracer reads the same file and line for every digit. Includes are read from a
// folder of macros kept for it, so that the text may call them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asm/assembler.h"
#include "driver/driver.h"
#include "fuzz_check.h"
#include "trace/source_lines.h"

namespace {

int64_t DigitCount(std::string_view program) {
  return hexdelta::LoadSourceFromMemory(program).codeLength;
}

// Each digit's file ("" for the input) and line, as the map gives them and
// as the tracer's --source reads them off the listing.
using Places = std::vector<std::pair<std::string, int>>;

Places FromMap(const std::vector<hexdelta::SourceSpan>& spans) {
  Places places;
  for (const hexdelta::SourceSpan& s : spans) {
    for (int64_t p = s.firstPosition; p <= s.lastPosition; ++p) places.emplace_back(s.file, s.line);
  }
  return places;
}

Places FromListing(std::string_view program, const std::string& sourcePath) {
  const hexdelta::SourceLines lines = hexdelta::SourceLinesFromComments(program);
  Places places;
  for (const hexdelta::SourceLines::Span& s : lines.spans) {
    std::string file = s.file == 0 ? "" : lines.included[s.file - 1];
    if (file == sourcePath) file.clear();
    for (int64_t p = s.firstPosition; p <= s.lastPosition; ++p) places.emplace_back(file, s.line);
  }
  return places;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  int lines = 1;
  for (const char c : source) lines += c == '\n' ? 1 : 0;
  for (const bool everyLap : {false, true}) {
    hexdelta::AsmOptions options;
    options.everyLap = everyLap;
    options.sourcePath = HEXDELTA_FUZZ_INCLUDE_DIR "/input.hda";
    std::string program;
    std::vector<hexdelta::SourceSpan> spans;
    std::vector<hexdelta::AsmDiagnostic> errors;
    if (!hexdelta::Assemble(source, options, &program, &spans, &errors)) {
      FUZZ_CHECK(program.empty() && spans.empty() && !errors.empty());
      FUZZ_CHECK(errors.front().severity == hexdelta::AsmSeverity::kError);
      for (const hexdelta::AsmDiagnostic& e : errors) {
        FUZZ_CHECK(e.severity != hexdelta::AsmSeverity::kWarning);
        FUZZ_CHECK(e.line >= 1 && (!e.file.empty() || e.line <= lines) && e.column >= 1 &&
                   !e.message.empty() && e.message.find('\n') == std::string::npos);
      }
      continue;
    }
    // A warning met inside a macro is followed by a note for each call.
    FUZZ_CHECK(errors.empty() || errors.front().severity == hexdelta::AsmSeverity::kWarning);
    for (const hexdelta::AsmDiagnostic& e : errors) {
      FUZZ_CHECK(e.severity != hexdelta::AsmSeverity::kError && e.line >= 1);
    }
    int64_t next = 0;
    int line = 0;
    for (const hexdelta::SourceSpan& s : spans) {
      FUZZ_CHECK(s.firstPosition == next && s.lastPosition >= s.firstPosition);
      FUZZ_CHECK(s.line >= 1);
      // The input's own lines come in order; an included file's stand apart.
      if (s.file.empty()) {
        FUZZ_CHECK(s.line > line && s.line <= lines);
        line = s.line;
      }
      next = s.lastPosition + 1;
    }
    FUZZ_CHECK(next == DigitCount(program));
    FUZZ_CHECK(FromListing(program, options.sourcePath) == FromMap(spans));
  }
  return 0;
}
