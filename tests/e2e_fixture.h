// A fresh folder holding a copy of the interpreter, so that the rule "relative
// paths resolve against the program folder" is really exercised.
#ifndef HEXDELTA_TESTS_E2E_FIXTURE_H_
#define HEXDELTA_TESTS_E2E_FIXTURE_H_

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace hexdelta {

struct InstalledInterpreter {
  std::filesystem::path folder;     // holds hexdelta
  std::filesystem::path elsewhere;  // a directory to start it from
  std::filesystem::path executable;
};

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline InstalledInterpreter InstallInterpreter(const std::string& tag) {
  InstalledInterpreter i;
  const auto root = std::filesystem::temp_directory_path() /
                    ("hexdelta-" + tag + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  i.folder = root / "bin";
  i.elsewhere = root / "elsewhere";
  std::filesystem::create_directories(i.folder);
  std::filesystem::create_directories(i.elsewhere);
  i.executable = i.folder / "hexdelta";
  std::filesystem::copy_file(HEXDELTA_EXECUTABLE, i.executable);
  return i;
}

inline void RemoveInterpreter(const InstalledInterpreter& i) {
  std::filesystem::remove_all(i.folder.parent_path());
}

#ifdef HEXDELTA_EXAMPLES_DIR
// The names of the programs in examples/ (NAME.hex), sorted.
inline std::vector<std::string> ExampleNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(HEXDELTA_EXAMPLES_DIR)) {
    if (entry.path().extension() == ".hex") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}
#endif

// Everything a completed run writes to standard output.
inline std::string Transcript(const std::string& shownPath,
                              const std::string& programOutput) {
  return "Executing " + shownPath + "\r\n\r\n" + programOutput +
         "\r\n\r\nExecution complete.\r\n>";
}

}  // namespace hexdelta

#endif  // HEXDELTA_TESTS_E2E_FIXTURE_H_
