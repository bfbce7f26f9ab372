#include "core/cell_text.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "core/machine.h"

namespace hexdelta {
namespace {

// The bytes "." and ":" copy are those the console writes for FormatInt and
// CharFromCode of the value.
TEST(CellTexts, MatchTheConsoleEncoding) {
  for (int v = 0; v < 256; ++v) {
    std::string number, character;
    EncodeText(FormatInt(v), &number);
    EncodeText(CharFromCode(v), &character);
    const CellText& n = kNumberTexts[static_cast<size_t>(v)];
    const CellText& c = kCharTexts[static_cast<size_t>(v)];
    EXPECT_EQ(std::string(n.bytes.begin(), n.bytes.begin() + n.size), number) << v;
    EXPECT_EQ(std::string(c.bytes.begin(), c.bytes.begin() + c.size), character) << v;
  }
}

}  // namespace
}  // namespace hexdelta
