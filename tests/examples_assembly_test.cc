// Every example program is the assembler's output for the assembly source
// beside it, so that the two never drift apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "e2e_fixture.h"
#include "tools_test_util.h"

namespace hexdelta {
namespace {

class ExampleSources : public testing::TestWithParam<std::string> {};

TEST_P(ExampleSources, AssembleToTheCommittedProgram) {
  const std::filesystem::path base =
      std::filesystem::path(HEXDELTA_EXAMPLES_DIR) / GetParam();
  const std::filesystem::path source = base.string() + ".hda";
  ASSERT_TRUE(std::filesystem::exists(source)) << "no assembly source beside " << base;
  // As hexdelta-asm reads it: includes from the example's folder, then the
  // bundled library.
  AsmOptions options;
  options.sourcePath = source.string();
  options.includeDirs = {HEXDELTA_LIBRARY_DIR};
  std::string program;
  std::vector<AsmDiagnostic> errors;
  ASSERT_TRUE(Assemble(ReadFile(source), options, &program, &errors)) << ErrorsText(errors);
  EXPECT_EQ(program, ReadFile(base.string() + ".hex"))
      << "regenerate with: hexdelta-asm " << source.string() << " -o " << base.string()
      << ".hex";
}

INSTANTIATE_TEST_SUITE_P(All, ExampleSources, testing::ValuesIn(ExampleNames()),
                         [](const auto& p) { return p.param; });

}  // namespace
}  // namespace hexdelta
