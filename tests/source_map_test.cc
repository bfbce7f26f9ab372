// The source map: every digit of an assembled program maps to the line that
// asked for it, and the map file reads back as written.
#include "asm/source_map.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tools_test_util.h"

namespace hexdelta {
namespace {

// Renders each span as "first-last:line " with a trailing space, so {7, 9, 4} becomes "7-9:4 " and
// a failed comparison prints both lists whole. The file of a span is left out, so a test that
// cares about it must compare it separately.
std::string SpansText(const std::vector<SourceSpan>& spans) {
  std::string text;
  for (const SourceSpan& s : spans) {
    text += std::to_string(s.firstPosition) + "-" + std::to_string(s.lastPosition) + ":" +
            std::to_string(s.line) + " ";
  }
  return text;
}

// The spans read off the listing instead: row N of the program file holds
// the digits of source line N.
std::vector<SourceSpan> SpansFromListing(const std::string& program) {
  std::vector<SourceSpan> spans;
  std::istringstream rows(program);
  int64_t position = 0;
  int line = 0;
  for (std::string row; std::getline(rows, row);) {
    // Counted before the check for an empty row, so a row without digits still uses up its line
    // number and later spans keep the right line.
    ++line;
    const auto count = static_cast<int64_t>(DigitsOf(row).size());
    if (count == 0) continue;
    // The last position is inclusive: a row of 3 digits starting at position 4 gives 4 to 6, and
    // the next row with digits starts at 7.
    spans.push_back({position, position + count - 1, line});
    position += count;
  }
  return spans;
}

class SpansOfAssembly : public testing::TestWithParam<const char*> {};

// The expected spans come from counting digits in the program text alone, so a span that is
// missing, shifted or charged to another line makes the two lists differ.
TEST_P(SpansOfAssembly, CoverEveryDigitWithTheLineOfItsListingRow) {
  std::string program;
  std::vector<SourceSpan> spans;
  std::vector<AsmDiagnostic> errors;
  ASSERT_TRUE(Assemble(GetParam(), {}, &program, &spans, &errors)) << ErrorsText(errors);
  // Calling back() on an empty vector is undefined, so an empty list has to end the test here.
  ASSERT_FALSE(spans.empty());
  EXPECT_EQ(SpansText(spans), SpansText(SpansFromListing(program)));
  EXPECT_EQ(spans.back().lastPosition + 1,
            static_cast<int64_t>(DigitsOf(program).size()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpansOfAssembly,
    testing::Values("+2 . . halt", "+\n\n; a comment\n.\nhalt\n",
                    // The loop's closing digits belong to the line of its "end".
                    "+3\nwhile\n  - .\nend\nhalt\n",
                    "print \"ab\"\n> , while\n while - end\nend pad\n"));

TEST(SourceMap, FormatsAndParsesBack) {
  const std::vector<SourceSpan> spans = {{0, 3, 1}, {4, 4, 3}, {5, 20, 2}};
  const std::string text = FormatSourceMap(spans, "dir/count down.hda");
  EXPECT_EQ(text,
            "hexdelta source map 1\nsource dir/count down.hda\n0 3 1\n4 4 3\n5 20 2\n");
  std::vector<SourceSpan> back;
  std::string err;
  ASSERT_TRUE(ParseSourceMap(text, &back, &err)) << err;
  EXPECT_EQ(SpansText(back), SpansText(spans));
  // Line ends from other systems, and a map of an empty program.
  ASSERT_TRUE(
      ParseSourceMap("hexdelta source map 1\r\nsource x\r\n7 9 4\r\n", &back, &err))
      << err;
  // The list still held three spans from the parse before, so this also shows that a parse
  // replaces what was there. The first span need not start at position 0.
  EXPECT_EQ(SpansText(back), "7-9:4 ");
  // Spans from included files name them; the source's own name goes back.
  const std::vector<SourceSpan> included = {
      {0, 1, 4, "lib/a.hda"}, {2, 2, 1, ""}, {3, 5, 2, "b.hda"}, {6, 6, 9, "b.hda"}};
  // A "file" line appears only where the file changes: the two b.hda spans share one, and the span
  // with an empty file needs "file main.hda" to leave lib/a.hda.
  const std::string withFiles = FormatSourceMap(included, "main.hda");
  EXPECT_EQ(withFiles,
            "hexdelta source map 1\nsource main.hda\nfile lib/a.hda\n0 1 4\n"
            "file main.hda\n2 2 1\nfile b.hda\n3 5 2\n6 6 9\n");
  ASSERT_TRUE(ParseSourceMap(withFiles, &back, &err)) << err;
  ASSERT_EQ(back.size(), included.size());
  // The span under "file main.hda" must come back with an empty file, not with the source's name.
  for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i].file, included[i].file) << i;
  ASSERT_TRUE(ParseSourceMap(FormatSourceMap({}, "-"), &back, &err)) << err;
  EXPECT_TRUE(back.empty());
}

struct BadMap {
  const char* name;
  const char* text;
  const char* err;
};

class ParseSourceMapRefuses : public testing::TestWithParam<BadMap> {};

TEST_P(ParseSourceMapRefuses, SaysWhichLineIsWrong) {
  std::vector<SourceSpan> spans = {{1, 2, 3}};
  std::string err;
  EXPECT_FALSE(ParseSourceMap(GetParam().text, &spans, &err));
  EXPECT_EQ(err, GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseSourceMapRefuses,
    testing::Values(
        BadMap{"Empty", "",
               "line 1: not a hexdelta source map (it must begin with \"hexdelta source "
               "map 1\")"},
        BadMap{"OtherVersion", "hexdelta source map 2\nsource a\n",
               "line 1: not a hexdelta source map (it must begin with \"hexdelta source "
               "map 1\")"},
        BadMap{"NoSourceLine", "hexdelta source map 1\n0 1 1\n",
               "line 2: the map must name its source as \"source PATH\""},
        BadMap{"TwoFields", "hexdelta source map 1\nsource a\n0 1\n",
               "line 3: expected FIRST LAST LINE, three decimal numbers"},
        BadMap{"FourFields", "hexdelta source map 1\nsource a\n0 1 1\n2 3 4 5\n",
               "line 4: expected FIRST LAST LINE, three decimal numbers"},
        BadMap{"Letters", "hexdelta source map 1\nsource a\n0 x 1\n",
               "line 3: expected FIRST LAST LINE, three decimal numbers"},
        BadMap{"DoubleBlank", "hexdelta source map 1\nsource a\n0  1 1\n",
               "line 3: expected FIRST LAST LINE, three decimal numbers"},
        BadMap{"Overlap", "hexdelta source map 1\nsource a\n0 4 1\n4 5 2\n",
               "line 4: spans must be in position order, not overlap, and name a line "
               "from 1"},
        BadMap{"Backwards", "hexdelta source map 1\nsource a\n5 4 1\n",
               "line 3: spans must be in position order, not overlap, and name a line "
               "from 1"},
        BadMap{"Negative", "hexdelta source map 1\nsource a\n-1 4 1\n",
               "line 3: spans must be in position order, not overlap, and name a line "
               "from 1"},
        BadMap{"LineZero", "hexdelta source map 1\nsource a\n0 4 0\n",
               "line 3: spans must be in position order, not overlap, and name a line "
               "from 1"},
        BadMap{"HugeNumber",
               "hexdelta source map 1\nsource a\n0 99999999999999999999 1\n",
               "line 3: expected FIRST LAST LINE, three decimal numbers"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace hexdelta
