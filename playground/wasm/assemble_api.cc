// The playground's assembler entry point: symbol text in the instance's file
// system becomes the program file that hexdelta_run loads.
#include <emscripten/emscripten.h>

#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "asm/assembler.h"

namespace {

constexpr char kAssemblyPath[] = "/run/source.asm";
constexpr char kProgramPath[] = "/run/source.hex";
constexpr char kDiagnosticsPath[] = "/run/asm-errors";

}  // namespace

extern "C" {

// Assembles the symbol text; on success writes the program file and returns
// 1. On failure returns 0 and writes one "line TAB column TAB message" line
// per error (lines and columns from 1, columns in bytes).
EMSCRIPTEN_KEEPALIVE int32_t hexdelta_assemble(int32_t everyLap) {
  std::ifstream in(kAssemblyPath, std::ios::binary);
  const std::string source(std::istreambuf_iterator<char>(in), {});
  hexdelta::AsmOptions options;
  options.everyLap = everyLap != 0;
  std::string program;
  std::vector<hexdelta::AsmDiagnostic> errors;
  bool ok = false;
  try {
    ok = hexdelta::Assemble(source, options, &program, &errors);
  } catch (const std::bad_alloc&) {
    errors.push_back({1, 1, "out of memory"});
  }
  if (ok) {
    std::ofstream(kProgramPath, std::ios::binary) << program;
    return 1;
  }
  std::ofstream out(kDiagnosticsPath, std::ios::binary);
  for (const hexdelta::AsmDiagnostic& e : errors) {
    out << e.line << '\t' << e.column << '\t' << e.message << '\n';
  }
  return 0;
}

}  // extern "C"
