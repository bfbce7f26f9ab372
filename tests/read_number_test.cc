// The engine's "," read against the channel's line reading and ParseInt,
// and its readers of lines the input already holds.
#include "core/read_number.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "core/code_tier.h"
#include "core/machine.h"
#include "core/read_number_held.h"
#include "core/read_number_window.h"
#include "machine_test_util.h"
#ifdef HEXDELTA_NATIVE_TIER
#include "native/x86_tier.h"
#endif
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

// The held-line readers against the channel's decoder and ParseInt, on the
// bytes of one line given whole and cut short.
struct ReferenceLine {
  bool complete = false;
  size_t consumed = 0;
  int32_t number = 0;
};

ReferenceLine ReferenceOf(const uint8_t* bytes, size_t size) {
  const DecodedLine line = DecodeLine(bytes, size);
  return {line.complete, line.consumed, ParseInt(line.text)};
}

// Whether a byte from 128 up stands among the first `size` bytes, where the
// ASCII reader gives the line to the decoder.
bool HasHighByte(const uint8_t* bytes, size_t size) {
  return std::any_of(bytes, bytes + size, [](uint8_t b) { return b >= 128; });
}

void ExpectHeldReadersMatch(const uint8_t* bytes, size_t size) {
  const ReferenceLine expected = ReferenceOf(bytes, size);
  HeldLine decoded;
  ASSERT_EQ(ReadDecodedNumberLine(bytes, bytes + size, &decoded), expected.complete);
  HeldLine ascii;
  const bool asciiTook = ReadAsciiNumberLine(bytes, bytes + size, &ascii);
  // The ASCII reader takes every whole line of plain bytes, and only those.
  EXPECT_EQ(asciiTook, expected.complete && !HasHighByte(bytes, expected.consumed));
  if (expected.complete) {
    EXPECT_EQ(decoded.number, expected.number);
    EXPECT_EQ(decoded.after, bytes + expected.consumed);
  }
  if (asciiTook) {
    EXPECT_EQ(ascii.number, expected.number);
    EXPECT_EQ(ascii.after, bytes + expected.consumed);
  }
#ifdef HEXDELTA_NUMBER_WINDOW
  if (size < 16) return;
  WindowLine window;
  const bool windowTook = ReadWindowLine(bytes, &window);
  // It takes at least the short lines of plain bytes with no carriage return.
  if (asciiTook && expected.consumed <= 16 &&
      std::find(bytes, bytes + expected.consumed, '\r') == bytes + expected.consumed) {
    EXPECT_TRUE(windowTook);
  }
  if (windowTook) {
    EXPECT_TRUE(asciiTook);
    EXPECT_EQ(window.cell, static_cast<Cell>(expected.number));
    EXPECT_EQ(window.after, bytes + expected.consumed);
  }
#endif
}

class HeldNumberLines : public testing::TestWithParam<NumberLine> {};

TEST_P(HeldNumberLines, GiveTheirNumberWholeAndNothingCutShort) {
  // Bytes after the next line, for a window that holds the whole line.
  const std::string input = std::string(GetParam().bytes) + "9\n" + std::string(16, '5');
  const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
  for (size_t size = 0; size <= input.size(); ++size) {
    SCOPED_TRACE(size);
    ExpectHeldReadersMatch(bytes, size);
  }
  HeldLine line;
  ASSERT_TRUE(ReadDecodedNumberLine(bytes, bytes + input.size(), &line));
  EXPECT_EQ(line.number, GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(Table, HeldNumberLines, testing::ValuesIn(kNumberLines));

TEST(HeldNumberLines, MatchTheChannelOnRandomBytes) {
  std::mt19937_64 random(4242);
  const char kBytes[] =
      "0123456789abcdefABCDEF+-%$ \t\v\f\r\r\n\n\x00\x7f\x80\xc0\xc3\xe0\xe2\xf0\xff";
  for (int i = 0; i < 20000; ++i) {
    std::string input;
    for (uint64_t n = random() % 40; n > 0; --n)
      input += kBytes[random() % (sizeof kBytes - 1)];
    SCOPED_TRACE(testing::PrintToString(input));
    ExpectHeldReadersMatch(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  }
}

// Lines as a program's input may hold them: every notation, blanks, carriage
// returns anywhere, a tail after the number, now and then a byte from 128 up.
std::string RandomNumberLines(std::mt19937_64& random, size_t lines) {
  const char* const kStarts[] = {"",  "",  "",  " ",  "\t ", "\r",
                                 "+", "-", "$", "-$", "%",   "+%"};
  const char* const kDigits[] = {"0123456789", "0123456789abcdefABCDEF", "01"};
  const char* const kTails[] = {
      "", "", "", "", " 7", "x", "\r", "\xc3\xa9", "\xe2\x82\xac"};
  std::string input;
  for (size_t line = 0; line < lines; ++line) {
    std::string text = kStarts[random() % std::size(kStarts)];
    const char* digits = kDigits[random() % std::size(kDigits)];
    const size_t count = strlen(digits);
    for (uint64_t n = random() % 14; n > 0; --n) text += digits[random() % count];
    text += kTails[random() % std::size(kTails)];
    const size_t carriageReturnAt = random() % (4 * text.size() + 4);
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i == carriageReturnAt) input += '\r';
      if (i < text.size()) input += text[i];
    }
    input += '\n';
  }
  return input;
}

TEST(HeldNumberLines, MatchTheChannelOnNumberLines) {
  std::mt19937_64 random(2024);
  for (int i = 0; i < 20000; ++i) {
    // Two lines, so that the window of the first holds more bytes.
    const std::string input = RandomNumberLines(random, 2);
    SCOPED_TRACE(testing::PrintToString(input));
    ExpectHeldReadersMatch(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  }
}

// The engine's way of reading: the held line when there is one, else the
// whole read after the output is handed over; across block boundaries too.
TEST(ReadHeldCellLine, TakesTheLinesTheChannelReads) {
  std::mt19937_64 random(777);
  const std::string input = RandomNumberLines(random, 40000);  // several blocks
  TestConsole held(input), reference(input);
  held.console.flushBeforeFileRead = false;
  reference.console.flushBeforeFileRead = false;
  const size_t lines = CompleteLines(input);
  for (size_t line = 0; line < lines; ++line) {
    SCOPED_TRACE(line);
    Cell cell = 0;
    if (!ReadHeldCellLine(held.console, &cell))
      cell = static_cast<Cell>(ReadNumberLine(held.console));
    ASSERT_EQ(cell, static_cast<Cell>(ParseInt(PromptLine(reference.console, Text()))));
    ASSERT_EQ(held.console.inputNext, reference.console.inputNext);
    // A terminating signal would put the input back to the same place.
    ASSERT_EQ(held.console.signalView.inputLineEnd.load(),
              reference.console.signalView.inputLineEnd.load());
  }
}

// What may not be taken from the held bytes: a read that must flush first,
// a pipe, a line the bytes do not hold whole. Nothing changes.
struct UnheldCase {
  const char* name;
  std::string input;
  bool flushBeforeFileRead;
  bool throughPipe;
};

class ReadHeldCellLineLeaves : public testing::TestWithParam<UnheldCase> {};

TEST_P(ReadHeldCellLineLeaves, TheReadToReadNumberLine) {
  const UnheldCase& c = GetParam();
  TestConsole t(c.throughPipe ? "" : c.input);
  int fds[2] = {-1, -1};
  if (c.throughPipe) {
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], c.input.data(), c.input.size()),
              static_cast<ssize_t>(c.input.size()));
    ::close(fds[1]);
    t.console.inputFd = fds[0];
  }
  t.console.flushBeforeFileRead = c.flushBeforeFileRead;
  ASSERT_TRUE(FillInput(t.console));
  const size_t next = t.console.inputNext;
  Cell cell = 7;
  EXPECT_FALSE(ReadHeldCellLine(t.console, &cell));
  EXPECT_EQ(cell, 7);
  EXPECT_EQ(t.console.inputNext, next);
  if (c.throughPipe) ::close(fds[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadHeldCellLineLeaves,
    testing::Values(UnheldCase{"FlushFirst", "12\n", true, false},
                    UnheldCase{"Pipe", "\n", false, true},
                    UnheldCase{"NoLineEnd", "12", false, false},
                    UnheldCase{"LeadByteTakesTheLineEnd", "12\xc3\n", false, false},
                    UnheldCase{"CutThreeByteValue", "\xe2\x82", false, false}),
    [](const auto& param) { return std::string(param.param.name); });

#ifdef HEXDELTA_NATIVE_TIER
std::unique_ptr<CodeTier> TierAtFirstRun() { return MakeX86Tier(X86TierOptions{1}); }
#endif

// The engines on a console that does not flush before a file read, as the
// interpreter's own: the lines come from the held bytes and the output stays
// in the engine's buffer meanwhile; the same bytes, steps and cells as the
// reference loop, whatever the engine.
TEST(ReadHeldCellLine, EnginesReadAsTheReferenceLoop) {
  std::string digits;
  std::vector<AsmDiagnostic> errors;
  ASSERT_TRUE(
      Assemble("> +32 < , while . > : < , end halt", AsmOptions{}, &digits, &errors));
  const ProgramCode program = ProgramFromDigits(digits);
  std::mt19937_64 random(99);
  // Every line gives a cell other than 0 but the last.
  const std::string lines = RandomNumberLines(random, 30000);
  const auto* bytes = reinterpret_cast<const uint8_t*>(lines.data());
  std::string input;
  for (size_t at = 0; at < lines.size();) {
    const ReferenceLine line = ReferenceOf(bytes + at, lines.size() - at);
    if (!line.complete) break;
    if (static_cast<Cell>(line.number) != 0) input.append(lines, at, line.consumed);
    at += line.consumed;
  }
  input += "0\n";
  std::vector<std::unique_ptr<CodeTier> (*)()> tiers = {nullptr};
#ifdef HEXDELTA_NATIVE_TIER
  tiers.push_back(TierAtFirstRun);
#endif
  MachineState plain = FreshMachine();
  TestConsole plainConsole(input);
  plainConsole.console.flushBeforeFileRead = false;
  const RunResult p = RunPlain(plain, program, plainConsole.console);
  ASSERT_TRUE(p.halted);
  const std::string expected = TestOutput(plainConsole);
  for (const auto tier : tiers) {
    SCOPED_TRACE(tier == nullptr ? "blocks" : "native");
    MachineState fast = FreshMachine();
    TestConsole fastConsole(input);
    fastConsole.console.flushBeforeFileRead = false;
    EngineCache cache;
    cache.makeTier = tier;
    const RunResult f = RunFast(fast, program, fastConsole.console, RunLimits{}, &cache);
    EXPECT_EQ(f.steps, p.steps);
    EXPECT_TRUE(f.halted);
    EXPECT_EQ(fastConsole.console.inputNext, plainConsole.console.inputNext);
    EXPECT_TRUE(TestOutput(fastConsole) == expected);
    EXPECT_EQ(fast.dataPointer, plain.dataPointer);
    EXPECT_EQ(ReadCell(fast, 0), ReadCell(plain, 0));
    EXPECT_EQ(ReadCell(fast, 1), ReadCell(plain, 1));
  }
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
