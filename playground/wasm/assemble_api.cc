// The playground's assembler entry point: symbol text in the instance's file
// system becomes the program file that hexdelta_run loads.
#include <emscripten/emscripten.h>

#include <new>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "driver/driver.h"
#include "instance_files.h"

namespace {

constexpr char kAssemblyPath[] = "/run/source.asm";
constexpr char kProgramPath[] = "/run/source.hex";
constexpr char kDiagnosticsPath[] = "/run/asm-errors";
// The assembler's library, embedded in the instance's file system at link time.
constexpr char kLibraryPath[] = "/lib";

int32_t assembledDigits = 0;
// The source map of the last program: first position, last position and
// line for each span, as doubles, the numbers JavaScript reads.
std::vector<double> assembledSpans;

// One "line TAB column TAB message" line per diagnostic. The editor holds
// only the page's text, so one in a library file names its file and place
// and stands at the call that the note after it points to.
std::string DiagnosticLines(const std::vector<hexdelta::AsmDiagnostic>& found) {
  std::string lines;
  std::vector<std::string> elsewhere;
  for (const hexdelta::AsmDiagnostic& d : found) {
    if (!d.file.empty()) {
      elsewhere.push_back(d.file + ':' + std::to_string(d.line) + ':' +
                          std::to_string(d.column) + ": " + d.message);
      continue;
    }
    const std::string place = std::to_string(d.line) + '\t' + std::to_string(d.column) + '\t';
    for (const std::string& message : elsewhere) lines += place + message + '\n';
    elsewhere.clear();
    lines += place + d.message + '\n';
  }
  for (const std::string& message : elsewhere) lines += "1\t1\t" + message + '\n';
  return lines;
}

}  // namespace

extern "C" {

// Assembles the symbol text; on success writes the program file and returns
// 1. On failure returns 0 and writes one "line TAB column TAB message" line
// per error (lines and columns from 1, columns in bytes).
EMSCRIPTEN_KEEPALIVE int32_t hexdelta_assemble(int32_t everyLap) {
  const std::string source = hexdelta::ReadWholeFile(kAssemblyPath);
  hexdelta::AsmOptions options;
  options.everyLap = everyLap != 0;
  options.includeDirs = {kLibraryPath};
  std::string program;
  std::vector<hexdelta::SourceSpan> spans;
  std::vector<hexdelta::AsmDiagnostic> errors;
  bool ok = false;
  try {
    ok = hexdelta::Assemble(source, options, &program, &spans, &errors);
  } catch (const std::bad_alloc&) {
    errors.push_back({1, 1, "out of memory"});
  }
  if (ok) {
    hexdelta::WriteWholeFile(kProgramPath, program);
    const hexdelta::ProgramCode code = hexdelta::LoadSourceFromMemory(program);
    assembledDigits = static_cast<int32_t>(code.codeLength);
    assembledSpans.clear();
    for (const hexdelta::SourceSpan& span : spans) {
      assembledSpans.insert(
          assembledSpans.end(),
          {static_cast<double>(span.firstPosition),
           static_cast<double>(span.lastPosition), static_cast<double>(span.line)});
    }
    return 1;
  }
  hexdelta::WriteWholeFile(kDiagnosticsPath, DiagnosticLines(errors));
  return 0;
}

// The digits of the program the last successful hexdelta_assemble wrote, as
// the loader counts them.
EMSCRIPTEN_KEEPALIVE int32_t hexdelta_assembled_digits() { return assembledDigits; }

// Its source map: hexdelta_assembled_span_count triples of first position,
// last position and source line.
EMSCRIPTEN_KEEPALIVE int32_t hexdelta_assembled_span_count() {
  return static_cast<int32_t>(assembledSpans.size() / 3);
}
EMSCRIPTEN_KEEPALIVE const double* hexdelta_assembled_spans() {
  return assembledSpans.data();
}

}  // extern "C"
