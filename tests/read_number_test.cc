// The engine's "," read against the channel's line reading and ParseInt.
#include "core/read_number.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/machine.h"
#include "run_plan.h"
#include "test_console.h"

namespace hexdelta {
namespace {

struct LineCase {
  std::string bytes;  // one line with its end
  int32_t number;
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.bytes);
}

class ReadNumberLines : public testing::TestWithParam<LineCase> {};

TEST_P(ReadNumberLines, GiveTheNumberAndConsumeTheLine) {
  const LineCase& c = GetParam();
  TestConsole t(c.bytes + "9\n");
  EXPECT_EQ(ReadNumberLine(t.console), c.number);
  EXPECT_EQ(ReadNumberLine(t.console), 9);  // the next line starts right after
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadNumberLines,
    testing::Values(LineCase{"65\n", 65}, LineCase{"  -12\n", -12}, LineCase{"-1\n", -1},
                    LineCase{"256\n", 256}, LineCase{"$1F\n", 31},
                    LineCase{"-$ff\n", -255}, LineCase{"%1010\n", 10},
                    LineCase{"%102\n", 2}, LineCase{"12abc\n", 12}, LineCase{"0x1F\n", 0},
                    LineCase{"+-5\n", 0}, LineCase{"- 5\n", 0}, LineCase{"-\n", 0},
                    LineCase{"   \n", 0}, LineCase{"\n", 0}, LineCase{"abc\n", 0},
                    LineCase{"4294967297\n", 1},
                    // CR is dropped wherever it stands, also inside the number.
                    LineCase{"\r1\r2\r\n", 12},
                    // NUL ends the line like LF.
                    LineCase{std::string("34\0", 3), 34},
                    // Two bytes that decode to "5"; three that decode to "7".
                    LineCase{"\xc0\xb5\n", 5}, LineCase{"\xe0\x80\xb7\n", 7},
                    // A lead byte from 240 gives 0 and so ends the line.
                    LineCase{"8\xf0\x9f\x98", 8},
                    // Two bytes that decode to LF end it too.
                    LineCase{"4\xc0\x8a", 4},
                    // A lead byte takes the LF after it as its second byte.
                    LineCase{"6\xc3\n\n", 6},
                    LineCase{"\xc3\xa9"
                             "5\n",
                             0}));

TEST(ReadNumberLine, MatchesTheChannelOnRandomBytes) {
  std::mt19937_64 random(31337);
  const char kBytes[] =
      "0123456789abcdefABCDEF+-%$ \t\r\n\n\n\x00\x80\xc0\xc3\xe0\xe2\xf0\xff";
  for (int i = 0; i < 2000; ++i) {
    std::string input;
    for (uint64_t n = random() % 40; n > 0; --n)
      input += kBytes[random() % (sizeof kBytes - 1)];
    input += "\n\n\n";
    // Lead bytes may take line ends as their following bytes: only lines
    // the channel's decoder finds complete are read.
    const size_t lines = CompleteLines(input);
    TestConsole fast(input), reference(input);
    for (size_t line = 0; line < lines; ++line) {
      SCOPED_TRACE(testing::PrintToString(input) + " line " + std::to_string(line));
      ASSERT_EQ(ReadNumberLine(fast.console),
                ParseInt(PromptLine(reference.console, Text())));
      ASSERT_EQ(fast.console.inputNext, reference.console.inputNext);
    }
  }
}

TEST(ReadNumberLine, FlushesWhatWasWrittenBeforeReading) {
  TestConsole t("3\n");
  WriteText(t.console, u"ab");
  ASSERT_EQ(ReadWholeFd(t.console.outputFd), "");
  EXPECT_EQ(ReadNumberLine(t.console), 3);
  EXPECT_EQ(ReadWholeFd(t.console.outputFd), "ab");
}

TEST(ReadNumberLine, ReadsAPipeOneByteAtATime) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string input = "12\n-$10\n";
  ASSERT_EQ(::write(fds[1], input.data(), input.size()),
            static_cast<ssize_t>(input.size()));
  ::close(fds[1]);
  Console console;
  console.inputFd = fds[0];
  EXPECT_EQ(ReadNumberLine(console), 12);
  // Nothing past the line was taken from the pipe.
  char next = 0;
  ASSERT_EQ(::read(fds[0], &next, 1), 1);
  EXPECT_EQ(next, '-');
  ::close(fds[0]);
}

class ReadNumberLineDeath : public testing::TestWithParam<std::string> {};

TEST_P(ReadNumberLineDeath, EndOfInputIsAReadFailure) {
  TestConsole t(GetParam());
  t.console.errorFd = 2;
  EXPECT_EXIT(ReadNumberLine(t.console), testing::ExitedWithCode(255),
              "^Error reading from stream$");
}

INSTANTIATE_TEST_SUITE_P(Table, ReadNumberLineDeath,
                         testing::Values("", "12", "\xe2\x82", "\xc3", "\xf0\x9f"));

}  // namespace
}  // namespace hexdelta
