/*
 * Loads one source file, runs it and waits at a prompt before ending the process.
 * EnterProgramFolder has to run before InterpreterMain if relative paths, the default code.txt
 * among them, are to be looked up beside the executable.
 */
#include "driver/driver.h"

#include <unistd.h>

#include <climits>
#include <string>

#include "native/engines.h"

namespace hexdelta {
namespace {

const Text kPrompt = u">";

}  // namespace

std::string ProgramFolder(std::string executablePath) {
  for (char& c : executablePath) {
    if (c == '\\') c = '/';
  }
  const size_t slash = executablePath.rfind('/');
  if (slash == std::string::npos) return std::string();
  // For C:/run.exe this keeps the slash and gives C:/, since C: alone means the current folder on
  // that drive.
  if (slash > 0 && executablePath[slash - 1] == ':') {
    return executablePath.substr(0, slash + 1);
  }
  return executablePath.substr(0, slash);
}

void EnterProgramFolder() {
  std::string path(PATH_MAX, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  // readlink cuts a long path without an error, so a result that fills the buffer is not used.
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return;
  path.resize(static_cast<size_t>(n));
  const std::string folder = ProgramFolder(path);
  if (!folder.empty()) {
    [[maybe_unused]] const int ignored = ::chdir(folder.c_str());
  }
}

void InterpreterMain(const std::vector<std::string>& arguments, Console& console) {
  const std::string sourcePath = arguments.size() > 1 ? arguments[1] : "code.txt";
  ProgramCode program;
  if (!LoadSource(sourcePath, &program)) {
    PrintLineBytes(console, "Could not load " + sourcePath);
    PromptLine(console, kPrompt);
    // The code below counts on this call not returning, as no program was loaded.
    EndProcess(console, 0);
  }
  MachineState machine;
  CreateTape(machine);
  PrintLineBytes(console, "Executing " + sourcePath);
  PrintLine(console, Text());
  RunFastest(machine, program, console);
  PrintLine(console, Text());
  PrintLine(console, Text());
  PrintLine(console, u"Execution complete.");
  PromptLine(console, kPrompt);
  EndProcess(console, 0);
}

}  // namespace hexdelta
