/*
 * Checks how text turns into bytes and bytes into lines, then how prompts, buffered output and
 * failures behave on a console. The table tests call EncodeText and DecodeLine directly. The later
 * ones give a TestConsole its input as a string and read its output descriptor back, so the moment
 * of reading matters: text still in the buffer doesn't show there. Calls that end the process run
 * inside EXPECT_EXIT, whose child process takes the exit.
 */
#include "console/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "test_console.h"

namespace hexdelta {
namespace {

struct EncodeCase {
  Text text;
  std::string bytes;
};

// googletest finds this by argument type and prints it in place of the raw bytes of the struct.
void PrintTo(const EncodeCase& c, std::ostream* os) {
  *os << "text of " << c.text.size() << " codes";
}

class Encoder : public testing::TestWithParam<EncodeCase> {};

TEST_P(Encoder, EncodesEachCodeOnItsOwn) {
  std::string out;
  EncodeText(GetParam().text, &out);
  EXPECT_EQ(out, GetParam().bytes);
}

// Codes on both sides of each length change: 7f and 80, 7ff and 800. For 20ac the three bytes are
// e0 + 2, 80 + 2 and 80 + 2c, giving e2 82 ac.
INSTANTIATE_TEST_SUITE_P(
    Bytes, Encoder,
    testing::Values(EncodeCase{u"A", "A"},
                    EncodeCase{Text(1, u'\0'), std::string(1, '\0')},
                    EncodeCase{u"\u007f", "\x7f"}, EncodeCase{u"\u0080", "\xc2\x80"},
                    EncodeCase{u"\u00e9", "\xc3\xa9"}, EncodeCase{u"\u07ff", "\xdf\xbf"},
                    EncodeCase{u"\u0800", "\xe0\xa0\x80"},
                    EncodeCase{u"\u20ac", "\xe2\x82\xac"},
                    EncodeCase{u"\uffff", "\xef\xbf\xbf"},
                    // The halves of a pair are encoded one by one.
                    EncodeCase{u"\U0001F600", "\xed\xa0\xbd\xed\xb8\x80"}));

struct DecodeCase {
  std::string bytes;
  Text line;
  // Counts the line end and dropped CRs too: "a\rb\r\n" gives two codes but consumes 5.
  size_t consumed;
  // False when the bytes run out before a line end, even inside a sequence.
  bool complete;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.bytes);
}

class Decoder : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decoder, SplitsAndDecodesOneLine) {
  const DecodeCase& c = GetParam();
  const DecodedLine d =
      DecodeLine(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
  EXPECT_EQ(d.text, c.line);
  EXPECT_EQ(d.consumed, c.consumed);
  EXPECT_EQ(d.complete, c.complete);
}

// The offsets are subtracted without masking, so odd bytes still give a value: c3 0a is 3 * 64 +
// (10 - 128) = 74, "J", and 80 80 is (128 - 192) * 64 + 0 = -4096.
INSTANTIATE_TEST_SUITE_P(
    Bytes, Decoder,
    testing::Values(DecodeCase{"abc\nrest", u"abc", 4, true},
                    DecodeCase{"a\rb\r\n", u"ab", 5, true},  // CR dropped anywhere
                    DecodeCase{std::string("a\0b", 3), u"a", 2, true},
                    DecodeCase{"\xc3\xa9\n", u"\u00e9", 3, true},
                    DecodeCase{"\xe2\x82\xac\n", u"\u20ac", 4, true},
                    // From 240 up: two more bytes and the value 0, which ends the line.
                    DecodeCase{"\xf0\x9f\x98\x80x\n", u"", 3, true},
                    DecodeCase{"\xff\n\n", u"", 3, true},
                    // Following bytes are taken unchecked, even a line feed.
                    DecodeCase{"\xc3\nx\n", u"Jx", 4, true},
                    DecodeCase{"\xc0\x8a", u"", 2, true},      // decodes to 10
                    DecodeCase{"\xc0\x8dz\n", u"z", 4, true},  // decodes to 13: dropped
                    DecodeCase{"\xc2\x8d\n", u"\u008d", 3, true},
                    DecodeCase{"\x80\x80\n", u"\uf000", 3, true},  // -4096, low 16 bits
                    // Above 65535 only the value itself is tested: 65549, 65546
                    // and 65536 keep their low 16 bits, 13, 10 and 0, in the line.
                    DecodeCase{"\xef\xc0\x8d\n", u"\r", 4, true},
                    DecodeCase{"\xef\xc0\x8ax\n", u"\nx", 5, true},
                    DecodeCase{"\xef\xc0\x80\n", Text(1, u'\0'), 4, true},
                    DecodeCase{"ab", u"ab", 2, false},
                    DecodeCase{"\xe2\x82", u"", 2, false},
                    DecodeCase{"", u"", 0, false}));

TEST(PromptLine, WritesPromptFlushesAndReturnsTheLine) {
  TestConsole t("first\r\nsecond\n");
  WriteText(t.console, u"out");
  EXPECT_EQ(PromptLine(t.console, u">"), u"first");
  // "out" was only buffered; the prompt's flush sends it ahead of ">".
  EXPECT_EQ(ReadWholeFd(t.console.outputFd), "out>");
  EXPECT_EQ(PromptLine(t.console, Text()), u"second");
}

TEST(PromptLine, LongLineHasNoLimit) {
  const std::string line(3 << 20, '7');
  TestConsole t(line + "\nnext\n");
  EXPECT_EQ(PromptLine(t.console, Text()).size(), line.size());
  EXPECT_EQ(PromptLine(t.console, Text()), u"next");
}

TEST(PromptLineDeath, SeekableInputIsPutBackAfterTheLastLine) {
  TestConsole t("one\ntwo\nthree\n");
  // The child shares the file offset, so the parent sees where it was left.
  EXPECT_EXIT(
      {
        PromptLine(t.console, Text());
        EndProcess(t.console, 0);
      },
      testing::ExitedWithCode(0), "");
  // Only "one\n" was taken, so the offset is 4 however far the console read ahead.
  EXPECT_EQ(::lseek(t.console.inputFd, 0, SEEK_CUR), 4);
}

TEST(PromptLineDeath, EndOfInputMidLineIsAReadFailure) {
  TestConsole t("partial");
  // EXPECT_EXIT matches what the child writes to standard error, so the message must go to
  // descriptor 2.
  t.console.errorFd = 2;
  EXPECT_EXIT(PromptLine(t.console, Text()), testing::ExitedWithCode(255),
              "^Error reading from stream$");
}

TEST(PromptLineDeath, EndOfInputMidSequenceIsAReadFailure) {
  // e2 calls for two more bytes and only one follows.
  TestConsole t("\xe2\x82");
  t.console.errorFd = 2;
  EXPECT_EXIT(PromptLine(t.console, Text()), testing::ExitedWithCode(255),
              "^Error reading from stream$");
}

TEST(WriteDeath, FailedWriteEndsWithTheWriteFailure) {
  TestConsole t;
  t.console.errorFd = 2;
  // This device opens normally but fails each write with ENOSPC, so the error arises at
  // PrintLine's flush, not earlier.
  t.console.outputFd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(t.console.outputFd, 0);
  EXPECT_EXIT(PrintLine(t.console, u"x"), testing::ExitedWithCode(255),
              "^Error writing to stream$");
  ::close(t.console.outputFd);
}

TEST(WriteText, BuffersUntilAFlushPoint) {
  TestConsole t;
  WriteText(t.console, u"ab");
  EXPECT_EQ(ReadWholeFd(t.console.outputFd), "");
  PrintLine(t.console, u"c");
  EXPECT_EQ(ReadWholeFd(t.console.outputFd), "abc\r\n");
}

TEST(WriteText, AFullBufferGoesOutWithNothingLost) {
  TestConsole t;
  std::string expected;
  for (int i = 0; i < 100000; ++i) {
    WriteText(t.console, u"\u00e9z");
    expected += "\xc3\xa9z";
  }
  // No PrintLine or prompt has run, so whatever is here was sent by WriteText itself, out of
  // 300000 bytes in all.
  EXPECT_FALSE(ReadWholeFd(t.console.outputFd).empty());
  EXPECT_EQ(TestOutput(t), expected);
}

}  // namespace
}  // namespace hexdelta
