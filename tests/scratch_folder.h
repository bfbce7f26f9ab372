// A scratch folder per test, removed afterwards, from which the tools run as
// processes, so that relative paths resolve there; and the words of their lines.
#ifndef HEXDELTA_TESTS_SCRATCH_FOLDER_H_
#define HEXDELTA_TESTS_SCRATCH_FOLDER_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "process.h"

namespace hexdelta {

class ScratchFolder : public testing::Test {
 protected:
  void SetUp() override {
    // A parametrised test's name holds a '/', which would make a folder
    // within a folder that removing the inner one leaves behind.
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    folder_ = std::filesystem::temp_directory_path() /
              ("hexdelta-tools-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Put(const std::string& name, const std::string& bytes) {
    WriteFile(folder_ / name, bytes);
    return (folder_ / name).string();
  }

  ProcessResult Tool(const char* executable, std::vector<std::string> arguments,
                     std::string input = "") {
    ProcessRequest request;
    request.executable = executable;
    request.arguments = std::move(arguments);
    request.input = std::move(input);
    request.workingDirectory = folder_.string();
    return RunProcess(request);
  }

  std::filesystem::path folder_;
};

// The words of each line of `text`.
inline std::vector<std::vector<std::string>> Fields(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    rows.emplace_back();
    for (std::string w; words >> w;) rows.back().push_back(w);
  }
  return rows;
}

}  // namespace hexdelta

#endif  // HEXDELTA_TESTS_SCRATCH_FOLDER_H_
