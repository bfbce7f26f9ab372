// The guide's table of the examples written with the library gives each
// one's digits and lines of code, expanded and as written; the figures must
// be those of the committed sources, so that the table never drifts.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "tools_test_util.h"

namespace hexdelta {
namespace {

constexpr char kTableHeader[] =
    "| Example | Digits | Lines without macros | Lines with the library |";

struct TableRow {
  std::string example;
  std::string digits;
  std::string linesExpanded;
  std::string linesWritten;
};

// The rows under the table's header, up to the first line that is no row.
std::vector<TableRow> RowsAfterHeader(const std::string& markdown) {
  std::istringstream in(markdown);
  std::vector<TableRow> rows;
  bool inTable = false;
  for (std::string line; std::getline(in, line);) {
    if (line == kTableHeader) {
      inTable = true;
      std::getline(in, line);  // the |---| line
      continue;
    }
    if (!inTable) continue;
    if (line.rfind("| `", 0) != 0) break;
    std::vector<std::string> fields;
    std::istringstream cells(line.substr(1));
    for (std::string cell; std::getline(cells, cell, '|');) {
      const size_t first = cell.find_first_not_of(" `");
      const size_t last = cell.find_last_not_of(" `");
      fields.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
    }
    if (fields.size() == 4) rows.push_back({fields[0], fields[1], fields[2], fields[3]});
  }
  return rows;
}

// Lines that are neither blank nor only a comment.
int CodeLines(const std::string& source) {
  std::istringstream in(source);
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    const size_t first = line.find_first_not_of(" \t\r");
    if (first != std::string::npos && line[first] != ';') ++count;
  }
  return count;
}

TEST(ExamplesTable, GivesTheFiguresOfTheCommittedSources) {
  const std::vector<TableRow> rows =
      RowsAfterHeader(ReadFile(std::filesystem::path(HEXDELTA_DOCS_DIR) / "language.md"));
  ASSERT_FALSE(rows.empty()) << "no rows under: " << kTableHeader;
  for (const TableRow& row : rows) {
    SCOPED_TRACE(row.example);
    const std::filesystem::path base = std::filesystem::path(HEXDELTA_EXAMPLES_DIR) / row.example;
    const std::string source = ReadFile(base.string() + ".hda");
    AsmOptions options;
    options.sourcePath = base.string() + ".hda";
    options.includeDirs = {HEXDELTA_LIBRARY_DIR};
    std::string expanded;
    std::vector<AsmDiagnostic> errors;
    ASSERT_TRUE(ExpandSource(source, options, &expanded, &errors)) << ErrorsText(errors);
    EXPECT_EQ(row.digits, std::to_string(DigitsOf(ReadFile(base.string() + ".hex")).size()));
    EXPECT_EQ(row.linesExpanded, std::to_string(CodeLines(expanded)));
    EXPECT_EQ(row.linesWritten, std::to_string(CodeLines(source)));
  }
}

}  // namespace
}  // namespace hexdelta
