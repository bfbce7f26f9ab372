// Assembling a source and running the result with the real engine.
#ifndef HEXDELTA_TESTS_TOOLS_TEST_UTIL_H_
#define HEXDELTA_TESTS_TOOLS_TEST_UTIL_H_

#include <string>
#include <string_view>
#include <vector>

#include "asm/assembler.h"
#include "machine_test_util.h"
#include "test_console.h"

namespace hexdelta {

// The program's digits alone, as the loader keeps them.
inline std::string DigitsOf(std::string_view program) {
  const ProgramCode code = LoadSourceFromMemory(program);
  std::string digits;
  for (int64_t i = 0; i < code.codeLength; ++i) {
    digits += "0123456789abcdef"[code.code[static_cast<size_t>(i)]];
  }
  return digits;
}

inline std::string ErrorsText(const std::vector<AsmDiagnostic>& errors) {
  std::string text;
  for (const AsmDiagnostic& e : errors) {
    text +=
        std::to_string(e.line) + ":" + std::to_string(e.column) + ": " + e.message + "\n";
  }
  return text;
}

struct ProgramRun {
  std::string output;
  bool halted = false;
  uint64_t steps = 0;
};

// Runs program text with `input` (which must hold every line it reads).
inline ProgramRun RunProgramText(std::string_view program, std::string_view input,
                                 uint64_t maxSteps = 10000000) {
  const ProgramCode code = ProgramFromDigits(program);
  MachineState m = FreshMachine();
  TestConsole t(input);
  const RunResult r = RunPlain(m, code, t.console, maxSteps);
  ProgramRun run{TestOutput(t), r.halted, r.steps};
  return run;
}

// The --engine names this build takes.
inline std::vector<std::string> EngineNames() {
  std::vector<std::string> names = {"plain", "blocks"};
#ifdef HEXDELTA_NATIVE_TIER
  names.emplace_back("native");
#endif
  return names;
}

}  // namespace hexdelta

#endif  // HEXDELTA_TESTS_TOOLS_TEST_UTIL_H_
