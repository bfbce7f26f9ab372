// The engine's "," read against the channel's line reading and ParseInt.
#include "core/read_number.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/machine.h"
#include "number_lines.h"
#include "run_plan.h"
#include "test_console.h"

namespace hexdelta {
namespace {

class ReadNumberLines : public testing::TestWithParam<NumberLine> {};

TEST_P(ReadNumberLines, GiveTheirNumberAndConsumeTheLine) {
  const NumberLine& line = GetParam();
  // The extra line "9" is a marker: a first read that stops short or runs on would shift the
  // second read off it.
  TestConsole t(std::string(line.bytes) + "9\n");
  EXPECT_EQ(ReadNumberLine(t.console), line.number);
  EXPECT_EQ(ReadNumberLine(t.console), 9);  // the next line starts right after
}

INSTANTIATE_TEST_SUITE_P(Table, ReadNumberLines, testing::ValuesIn(kNumberLines));

TEST(ReadNumberLine, MatchesTheChannelOnRandomBytes) {
  std::mt19937_64 random(31337);
  // Three of the 40 entries are "\n", which keeps lines short. The table holds a zero byte, so its
  // length comes from sizeof, less one for the terminator.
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
    // Each reader needs its own console over the same bytes, because a read moves inputNext.
    TestConsole fast(input), reference(input);
    for (size_t line = 0; line < lines; ++line) {
      SCOPED_TRACE(testing::PrintToString(input) + " line " + std::to_string(line));
      ASSERT_EQ(ReadNumberLine(fast.console),
                ParseInt(PromptLine(reference.console, Text())));
      // Equal numbers could hide different line ends, and later lines would then be compared from
      // different places.
      ASSERT_EQ(fast.console.inputNext, reference.console.inputNext);
    }
  }
}

TEST(ReadNumberLine, FlushesWhatWasWrittenBeforeReading) {
  TestConsole t("3\n");
  WriteText(t.console, u"ab");
  // "ab" must still be buffered here, or the last check would not show that the read did the
  // flush.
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
  // A pipe cannot be rewound, so bytes read too far would be lost. The write end is closed, so in
  // that case this read returns 0 instead of blocking.
  ASSERT_EQ(::read(fds[0], &next, 1), 1);
  EXPECT_EQ(next, '-');
  ::close(fds[0]);
}

class ReadNumberLineDeath : public testing::TestWithParam<std::string> {};

TEST_P(ReadNumberLineDeath, EndOfInputIsAReadFailure) {
  TestConsole t(GetParam());
  // EXPECT_EXIT matches its pattern against the child's standard error, which is descriptor 2.
  t.console.errorFd = 2;
  EXPECT_EXIT(ReadNumberLine(t.console), testing::ExitedWithCode(255),
              "^Error reading from stream$");
}

// Nothing at all, digits without a line end, and characters cut off after their first bytes.
INSTANTIATE_TEST_SUITE_P(Table, ReadNumberLineDeath,
                         testing::Values("", "12", "\xe2\x82", "\xc3", "\xf0\x9f"));

}  // namespace
}  // namespace hexdelta
