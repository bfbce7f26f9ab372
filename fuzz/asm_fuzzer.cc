// The assembler over arbitrary text: it never crashes, refuses with errors
// that name a place, and what it accepts has a source map that covers every
// digit of the program, line by line in order. Includes are read from a
// folder of macros kept for it, so that the text may call them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "asm/assembler.h"
#include "driver/driver.h"
#include "fuzz_check.h"

namespace {

int64_t DigitCount(std::string_view program) {
  return hexdelta::LoadSourceFromMemory(program).codeLength;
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
  }
  return 0;
}
