/*
 * Checks the conversions between numbers and text, and the one-bit rotation. ParseInt gets its
 * table lines through DecodeLine, from raw bytes, as console input would arrive.
 */
#include <gtest/gtest.h>

#include <climits>

#include "console/console.h"
#include "core/machine.h"
#include "number_lines.h"

namespace hexdelta {
namespace {

class ParseIntLines : public testing::TestWithParam<NumberLine> {};

TEST_P(ParseIntLines, GiveTheirNumber) {
  const NumberLine& line = GetParam();
  const DecodedLine decoded =
      DecodeLine(reinterpret_cast<const uint8_t*>(line.bytes.data()), line.bytes.size());
  // Each table entry must carry its own line end, or it stops here before any parsing.
  ASSERT_TRUE(decoded.complete);
  EXPECT_EQ(ParseInt(decoded.text), line.number);
}

INSTANTIATE_TEST_SUITE_P(Table, ParseIntLines, testing::ValuesIn(kNumberLines));

// Line ends never reach it from the console, but a text may hold them.
TEST(ParseInt, LineEndsInATextAreBlanks) { EXPECT_EQ(ParseInt(u"\n\r 7"), 7); }

TEST(FormatInt, DecimalWithoutPadding) {
  EXPECT_EQ(FormatInt(0), u"0");
  EXPECT_EQ(FormatInt(7), u"7");
  EXPECT_EQ(FormatInt(255), u"255");
  EXPECT_EQ(FormatInt(-40), u"-40");
  // Has no positive counterpart in 32 bits, so negating it first would overflow.
  EXPECT_EQ(FormatInt(INT32_MIN), u"-2147483648");
  EXPECT_EQ(FormatInt(INT32_MAX), u"2147483647");
}

TEST(CharFromCode, OneCharacterOfTheLow16Bits) {
  EXPECT_EQ(CharFromCode(65), u"A");
  EXPECT_EQ(CharFromCode(0), Text(1, u'\0'));
  EXPECT_EQ(CharFromCode(0x1E9), Text(1, u'\u01e9'));
  EXPECT_EQ(CharFromCode(0x10041), u"A");
}

TEST(RotateLeft32, TopBitComesAround) {
  EXPECT_EQ(RotateLeft32(1), 2U);
  EXPECT_EQ(RotateLeft32(0x80000000U), 1U);
  // Shifting gives 80000002, and the top bit returns as 1.
  EXPECT_EQ(RotateLeft32(0xC0000001U), 0x80000003U);
  // 128 becomes 256, of which a cell keeps the low 8 bits: 0.
  EXPECT_EQ(static_cast<Cell>(RotateLeft32(128)), 0);
}

}  // namespace
}  // namespace hexdelta
