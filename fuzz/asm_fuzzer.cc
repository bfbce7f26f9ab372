// The assembler over arbitrary text: it never crashes, refuses with errors
// that name a place, and what it accepts has a source map that covers every
// digit of the program, line by line in order.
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
    std::string program;
    std::vector<hexdelta::SourceSpan> spans;
    std::vector<hexdelta::AsmDiagnostic> errors;
    if (!hexdelta::Assemble(source, options, &program, &spans, &errors)) {
      FUZZ_CHECK(program.empty() && spans.empty() && !errors.empty());
      for (const hexdelta::AsmDiagnostic& e : errors) {
        FUZZ_CHECK(e.line >= 1 && e.line <= lines && e.column >= 1 && !e.message.empty());
      }
      continue;
    }
    FUZZ_CHECK(errors.empty());
    int64_t next = 0;
    int line = 0;
    for (const hexdelta::SourceSpan& s : spans) {
      FUZZ_CHECK(s.firstPosition == next && s.lastPosition >= s.firstPosition);
      FUZZ_CHECK(s.line > line && s.line <= lines);
      next = s.lastPosition + 1;
      line = s.line;
    }
    FUZZ_CHECK(next == DigitCount(program));
  }
  return 0;
}
