// Padding must lead to the digit asked for and leave no trace on the machine.
#include "asm/padding.h"

#include <gtest/gtest.h>

#include "core/opcodes.h"
#include "tools_test_util.h"

namespace hexdelta {
namespace {

TEST(Padding, JoinsEveryPairOfDigitsWithoutEffect) {
  for (int from = 0; from < 16; ++from) {
    for (int to = 0; to < 16; ++to) {
      const std::vector<uint8_t>& pad =
          PaddingDigits(static_cast<uint8_t>(from), static_cast<uint8_t>(to));
      SCOPED_TRACE(testing::Message() << from << " to " << to);
      if (from == to) {
        EXPECT_TRUE(pad.empty());
        continue;
      }
      ASSERT_FALSE(pad.empty());
      EXPECT_EQ(pad.back(), to);
      // Run the padding with `from` as the previous nibble over a tape with
      // known cells; the run must end with the machine as it began.
      std::string digits;
      for (const uint8_t d : pad) digits += "0123456789abcdef"[d];
      const ProgramCode program = ProgramFromDigits(digits);
      MachineState m = FreshMachine();
      for (int64_t a = 30; a < 43; ++a) WriteCell(m, a, static_cast<Cell>(a * 7));
      m.previousNibble = from;
      TestConsole t;
      RunPlain(m, program, t.console, static_cast<uint64_t>(pad.size()));
      EXPECT_EQ(TestOutput(t), "");
      EXPECT_EQ(m.dataPointer, kInitialDataPointer);
      EXPECT_EQ(m.direction, 1);
      EXPECT_EQ(m.haltCount, 0);
      EXPECT_TRUE(m.loopStack.empty());
      EXPECT_EQ(m.skipDepth, 0);
      for (int64_t a = 30; a < 43; ++a)
        EXPECT_EQ(ReadCell(m, a), static_cast<Cell>(a * 7));
      // It can follow a halt mark and precede one without making a pair.
      EXPECT_NE(DecodeOpcode(pad.front(), from), 15);
      const int last = pad.size() > 1 ? pad[pad.size() - 2] : from;
      EXPECT_NE(DecodeOpcode(pad.back(), last), 15);
    }
  }
}

}  // namespace
}  // namespace hexdelta
