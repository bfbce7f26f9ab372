// The debugger's sessions, exact to the byte: each NAME.cmd in
// debug_transcripts is fed to hexdelta-debug --batch on standard input, run
// as a process from the examples folder, and what it writes to standard
// output and standard error, in their order, must be NAME.out. The script's
// first line, "# args: ...", gives the command line ({here} stands for the
// transcripts' folder), and a line "# status: N" the exit status when it is
// not 0; the debugger itself skips lines that begin with "#".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"

namespace hexdelta {
namespace {

const std::filesystem::path kTranscripts = HEXDELTA_TRANSCRIPTS_DIR;

std::string Contents(const std::filesystem::path& path) {
  std::ostringstream bytes;
  bytes << std::ifstream(path, std::ios::binary).rdbuf();
  return bytes.str();
}

std::vector<std::string> TranscriptNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kTranscripts)) {
    if (entry.path().extension() == ".cmd") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Arguments(const std::string& script) {
  const std::string header = "# args:";
  const std::string first = script.substr(0, script.find('\n'));
  std::vector<std::string> args;
  if (first.compare(0, header.size(), header) != 0) return args;
  std::istringstream words(first.substr(header.size()));
  for (std::string w; words >> w;) {
    const size_t here = w.find("{here}");
    if (here != std::string::npos) w.replace(here, 6, kTranscripts.string());
    args.push_back(w);
  }
  return args;
}

int ExpectedStatus(const std::string& script) {
  const std::string header = "\n# status: ";
  const size_t at = script.find(header);
  return at == std::string::npos ? 0 : std::stoi(script.substr(at + header.size()));
}

class Transcript : public testing::TestWithParam<std::string> {};

TEST_P(Transcript, IsExactToTheByte) {
  const std::string script = Contents(kTranscripts / (GetParam() + ".cmd"));
  ProcessRequest request;
  request.executable = HEXDELTA_DEBUG;
  request.arguments = Arguments(script);
  ASSERT_FALSE(request.arguments.empty()) << "the script has no # args: line";
  request.arguments.insert(request.arguments.begin(), "--batch");
  request.workingDirectory = HEXDELTA_EXAMPLES_DIR;
  request.input = script;
  request.stderrIntoStdout = true;
  const ProcessResult result = RunProcess(request);
  EXPECT_EQ(ExpectedStatus(script), result.status);
  EXPECT_EQ(Contents(kTranscripts / (GetParam() + ".out")), result.out);
}

INSTANTIATE_TEST_SUITE_P(Debugger, Transcript, testing::ValuesIn(TranscriptNames()),
                         [](const testing::TestParamInfo<std::string>& name) {
                           return name.param;
                         });

}  // namespace
}  // namespace hexdelta
