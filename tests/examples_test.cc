// Every program in examples/ runs with its .in as input and must write
// exactly its .out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "process.h"

namespace hexdelta {
namespace {

// Runs the interpreter as a separate process on one example per test parameter, with the names
// coming from ExampleNames(). Each case feeds the example's input to the program, then requires
// exit status 0 and standard output equal to the transcript built from the recorded output.
class Examples : public testing::TestWithParam<std::string> {};

TEST_P(Examples, WriteTheirExpectedOutput) {
  const std::filesystem::path base =
      std::filesystem::path(HEXDELTA_EXAMPLES_DIR) / GetParam();
  const std::string source = base.string() + ".hex";
  ASSERT_TRUE(std::filesystem::exists(base.string() + ".out"))
      << "no .out beside " << source;
  ProcessRequest request;
  request.executable = HEXDELTA_EXECUTABLE;
  request.arguments = {source};
  const std::string inPath = base.string() + ".in";
  // The .in file is optional, and the added newline means standard input is not empty even without
  // one.
  request.input = (std::filesystem::exists(inPath) ? ReadFile(inPath) : "") + "\n";
  const ProcessResult r = RunProcess(request);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Transcript(source, ReadFile(base.string() + ".out")));
}

INSTANTIATE_TEST_SUITE_P(All, Examples, testing::ValuesIn(ExampleNames()),
                         [](const auto& param) { return param.param; });

}  // namespace
}  // namespace hexdelta
