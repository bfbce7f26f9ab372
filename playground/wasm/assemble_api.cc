// The playground's assembler entry point: symbol text in the instance's file
// system becomes the program file that hexdelta_run loads.
#include <emscripten/emscripten.h>
#include <fcntl.h>
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "asm/assembler.h"

namespace {

constexpr char kAssemblyPath[] = "/run/source.asm";
constexpr char kProgramPath[] = "/run/source.hex";
constexpr char kDiagnosticsPath[] = "/run/asm-errors";

// The file system is the instance's memory: plain reads and writes, without
// the weight that iostreams add to the module.
std::string ReadWholeFile(const char* path) {
  std::string bytes;
  const int fd = ::open(path, O_RDONLY);
  char block[4096];
  ssize_t n = 0;
  while (fd >= 0 && (n = ::read(fd, block, sizeof block)) > 0) {
    bytes.append(block, static_cast<size_t>(n));
  }
  if (fd >= 0) ::close(fd);
  return bytes;
}

void WriteWholeFile(const char* path, const std::string& bytes) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t n = ::write(fd, bytes.data(), bytes.size());
  ::close(fd);
}

}  // namespace

extern "C" {

// Assembles the symbol text; on success writes the program file and returns
// 1. On failure returns 0 and writes one "line TAB column TAB message" line
// per error (lines and columns from 1, columns in bytes).
EMSCRIPTEN_KEEPALIVE int32_t hexdelta_assemble(int32_t everyLap) {
  const std::string source = ReadWholeFile(kAssemblyPath);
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
    WriteWholeFile(kProgramPath, program);
    return 1;
  }
  std::string lines;
  for (const hexdelta::AsmDiagnostic& e : errors) {
    lines += std::to_string(e.line) + '\t' + std::to_string(e.column) + '\t' + e.message +
             '\n';
  }
  WriteWholeFile(kDiagnosticsPath, lines);
  return 0;
}

}  // extern "C"
