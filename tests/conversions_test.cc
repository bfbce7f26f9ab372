#include <gtest/gtest.h>

#include <climits>
#include <ostream>

#include "core/machine.h"

namespace hexdelta {
namespace {

struct ParseCase {
  Text line;
  int32_t value;
  Cell cell;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << "line of " << c.line.size() << " codes -> " << c.value;
}

class ParseIntTable : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseIntTable, GivesTheNumberAndItsCell) {
  const ParseCase c = GetParam();
  EXPECT_EQ(ParseInt(c.line), c.value);
  EXPECT_EQ(static_cast<Cell>(ParseInt(c.line)), c.cell);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseIntTable,
    testing::Values(
        ParseCase{u"65", 65, 65}, ParseCase{u"  -12", -12, 244},
        ParseCase{u"-1", -1, 255}, ParseCase{u"256", 256, 0}, ParseCase{u"$1F", 31, 31},
        ParseCase{u"-$ff", -255, 1}, ParseCase{u"%1010", 10, 10},
        ParseCase{u"%102", 2, 2}, ParseCase{u"12abc", 12, 12}, ParseCase{u"0x1F", 0, 0},
        ParseCase{u"+-5", 0, 0}, ParseCase{u"- 5", 0, 0}, ParseCase{u"+", 0, 0},
        ParseCase{u"-", 0, 0}, ParseCase{u"", 0, 0}, ParseCase{u"   ", 0, 0},
        ParseCase{u"abc", 0, 0}, ParseCase{u"4294967297", 1, 1},
        ParseCase{u"\t\n\v\f\r 7", 7, 7}, ParseCase{u"+42", 42, 42},
        ParseCase{u"$ 1", 0, 0}, ParseCase{u"% 1", 0, 0}, ParseCase{u"$", 0, 0},
        ParseCase{u"2147483648", INT32_MIN, 0}, ParseCase{u"-2147483648", INT32_MIN, 0},
        ParseCase{u"$fFfFfFfF", -1, 255}, ParseCase{u"$g", 0, 0},
        ParseCase{u"\u00a07", 0, 0}, ParseCase{u"\uff17", 0, 0},
        ParseCase{u"12 34", 12, 12}));

TEST(FormatInt, DecimalWithoutPadding) {
  EXPECT_EQ(FormatInt(0), u"0");
  EXPECT_EQ(FormatInt(7), u"7");
  EXPECT_EQ(FormatInt(255), u"255");
  EXPECT_EQ(FormatInt(-40), u"-40");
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
  EXPECT_EQ(RotateLeft32(0xC0000001U), 0x80000003U);
  EXPECT_EQ(static_cast<Cell>(RotateLeft32(128)), 0);
}

}  // namespace
}  // namespace hexdelta
