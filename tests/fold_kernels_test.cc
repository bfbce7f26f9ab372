// The arithmetic that folds loops and skips, against plain iteration: the
// inverse of a counter's step, the passes that take a cell to 0, a cell after
// many passes, and where a skip ends and stands, over every value and step.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/loop_fold.h"
#include "core/skip.h"
#include "machine_test_util.h"

namespace hexdelta {
namespace {

// The first n from 1 on at which n maps take `value` to 0, stepping one map
// at a time; kNoEnd when 256 of them do not (by then every state it can
// reach has come round).
uint64_t PlainPassesToZero(uint8_t value, uint8_t multiplier, uint8_t addend) {
  uint8_t x = value;
  for (uint64_t n = 1; n <= 256; ++n) {
    x = static_cast<uint8_t>(x * multiplier + addend);
    if (x == 0) return n;
  }
  return kNoEnd;
}

TEST(FoldKernels, EveryStepHasItsShiftAndTheInverseOfItsOddPart) {
  EXPECT_EQ(StepOf(0).shift, 8);
  for (uint32_t addend = 1; addend < 256; ++addend) {
    const CounterStep step = StepOf(static_cast<uint8_t>(addend));
    SCOPED_TRACE("step " + std::to_string(addend));
    ASSERT_LT(step.shift, 8);
    const uint32_t odd = addend >> step.shift;
    EXPECT_EQ(odd % 2, 1U);
    EXPECT_EQ(odd << step.shift, addend);
    // The one x below 256 with odd * x == 1, found by trying them all.
    uint32_t inverse = 0;
    while ((odd * inverse) % 256 != 1) ++inverse;
    EXPECT_EQ(step.inverse, inverse);
  }
}

TEST(FoldKernels, PassesToZeroOfACounterForEveryValueAndStep) {
  for (uint32_t addend = 0; addend < 256; ++addend) {
    const CounterStep step = StepOf(static_cast<uint8_t>(addend));
    const CellMap map{0, 1, static_cast<uint8_t>(addend)};
    for (uint32_t value = 1; value < 256; ++value) {
      const auto v = static_cast<uint8_t>(value);
      const uint64_t expected = PlainPassesToZero(v, 1, static_cast<uint8_t>(addend));
      ASSERT_EQ(PassesToZero(v, step), expected)
          << "value " << value << ", step " << addend;
      ASSERT_EQ(PassesToZero(v, map), expected)
          << "value " << value << ", step " << addend;
    }
  }
}

// Multipliers odd and even, 0 and the largest, each with every addend.
constexpr std::array<uint8_t, 10> kMultipliers = {0, 2, 3, 4, 5, 6, 127, 128, 254, 255};

TEST(FoldKernels, PassesToZeroOfAnyMapForEveryValueAndAddend) {
  for (const uint8_t multiplier : kMultipliers) {
    for (uint32_t addend = 0; addend < 256; ++addend) {
      const CellMap map{0, multiplier, static_cast<uint8_t>(addend)};
      for (uint32_t value = 1; value < 256; ++value) {
        const auto v = static_cast<uint8_t>(value);
        ASSERT_EQ(PassesToZero(v, map),
                  PlainPassesToZero(v, multiplier, static_cast<uint8_t>(addend)))
            << "value " << value << ", map " << int{multiplier} << " * x + " << addend;
      }
    }
  }
}

// The value after `passes` maps, for counts far past any plain walk: the
// values come round in a cycle within 256 maps, so the walk up to there and
// the place in the cycle give it.
uint8_t PlainAfterPasses(uint8_t value, uint8_t multiplier, uint8_t addend,
                         uint64_t passes) {
  std::array<int, 256> firstSeen;
  firstSeen.fill(-1);
  std::vector<uint8_t> walk;
  uint8_t x = value;
  while (firstSeen[x] < 0) {
    if (walk.size() == passes) return x;
    firstSeen[x] = static_cast<int>(walk.size());
    walk.push_back(x);
    x = static_cast<uint8_t>(x * multiplier + addend);
  }
  const auto cycleStart = static_cast<uint64_t>(firstSeen[x]);
  const uint64_t cycle = walk.size() - cycleStart;
  return walk[cycleStart + (passes - cycleStart) % cycle];
}

TEST(FoldKernels, ACellAfterAnyNumberOfPassesOfEveryMap) {
  const uint64_t kFar[] = {
      255, 256, 257, 1000, (uint64_t{1} << 32) + 3, (uint64_t{1} << 63) + 5, UINT64_MAX};
  for (uint32_t multiplier = 0; multiplier < 256; ++multiplier) {
    for (uint32_t addend = 0; addend < 256; ++addend) {
      const CellMap map{0, static_cast<uint8_t>(multiplier),
                        static_cast<uint8_t>(addend)};
      for (const uint8_t value : {uint8_t{1}, uint8_t{202}}) {
        uint8_t x = value;
        for (uint64_t passes = 0; passes <= 20; ++passes) {
          ASSERT_EQ(AfterPasses(value, map, passes), x)
              << "value " << int{value} << ", map " << multiplier << " * x + " << addend
              << ", passes " << passes;
          x = static_cast<uint8_t>(x * map.multiplier + map.addend);
        }
        for (const uint64_t passes : kFar) {
          ASSERT_EQ(AfterPasses(value, map, passes),
                    PlainAfterPasses(value, map.multiplier, map.addend, passes))
              << "value " << int{value} << ", map " << multiplier << " * x + " << addend
              << ", passes " << passes;
        }
      }
    }
  }
}

// A skip walked one instruction at a time, as the reference step takes it.
struct PlainSkip {
  std::vector<SkipPlace> places;  // after each instruction
  bool ended = false;
};

int32_t Wrapped(int32_t depth, uint32_t change) {
  return static_cast<int32_t>(static_cast<uint32_t>(depth) + change);
}

PlainSkip WalkSkip(const ProgramCode& program, const SkipStart& start, uint64_t most) {
  PlainSkip walk;
  int64_t position = start.position;
  int32_t previous = start.previous;
  int32_t depth = start.depth;
  while (walk.places.size() < most) {
    const int32_t nibble = program.code[static_cast<size_t>(position)];
    const int32_t opcode = DecodeOpcode(nibble, previous);
    // The depth wraps as 32 bits.
    if (IsOpeningBracket(opcode, start.direction)) depth = Wrapped(depth, 1);
    if (IsClosingBracket(opcode, start.direction)) depth = Wrapped(depth, UINT32_MAX);
    walk.places.push_back(SkipPlace{position, nibble, depth});
    if (depth == 0) {
      walk.ended = true;
      break;
    }
    previous = nibble;
    position =
        WrapPosition(position + DirectionStep(start.direction), program.codeLength);
  }
  return walk;
}

// Every program of up to five digits from 0, 7, 8 and f, whose differences
// open and close loops either way and do neither, from every position, both
// ways, with skips shallow and deep: where the plain walk ends the skip, and
// where it stands after each instruction on the way, also laps later.
TEST(SkipKernels, EveryShortProgramSkipsAsThePlainWalkDoes) {
  constexpr char kDigits[] = "078f";
  const int32_t kDepths[] = {1, 2, 3, 7, -1, -2};
  const std::vector<bool> noBreakpoints;
  for (size_t length = 1; length <= 5; ++length) {
    std::string digits(length, '0');
    for (size_t n = 0; n < (size_t{1} << (2 * length)); ++n) {
      for (size_t k = 0; k < length; ++k) digits[k] = kDigits[(n >> (2 * k)) & 3];
      const ProgramCode program = ProgramFromDigits(digits);
      // Enough instructions for every skip that ends at all with these
      // depths but one that must wrap its 32 bits.
      const uint64_t most = 12 * length;
      for (int64_t position = 0; position < program.codeLength; ++position) {
        for (const int32_t direction : {0, 1}) {
          for (const int32_t previous : {0, 8}) {
            for (const int32_t depth : kDepths) {
              const SkipStart start{position, direction, previous, depth};
              SCOPED_TRACE("program " + digits + " from " + std::to_string(position) +
                           ", direction " + std::to_string(direction) + ", previous " +
                           std::to_string(previous) + ", depth " + std::to_string(depth));
              const PlainSkip walk = WalkSkip(program, start, most);
              const SkipCourse course = PlanSkip(program, noBreakpoints, start);
              if (walk.ended) {
                ASSERT_EQ(course.length, walk.places.size());
              } else {
                ASSERT_GT(course.length, most);
              }
              for (size_t steps = 1; steps <= walk.places.size(); ++steps) {
                const SkipPlace place = SkipAfter(program, start, steps);
                const SkipPlace& expected = walk.places[steps - 1];
                ASSERT_EQ(place.position, expected.position) << "after " << steps;
                ASSERT_EQ(place.nibble, expected.nibble) << "after " << steps;
                ASSERT_EQ(place.depth, expected.depth) << "after " << steps;
              }
            }
          }
        }
      }
    }
  }
}

// The fewest k from 0 with k * unit == target (mod 2^32), for a unit whose
// odd part is small: of the numbers target + m * 2^32 (in units of its power
// of two), the first that the odd part divides.
uint64_t FewestPasses(uint32_t unit, uint32_t target) {
  const int shift = __builtin_ctz(unit);
  if (target % (uint32_t{1} << shift) != 0) return kNever;
  const uint64_t odd = unit >> shift;
  const uint64_t modulus = uint64_t{1} << (32 - shift);
  for (uint64_t m = 0; m < odd; ++m) {
    const uint64_t n = (target >> shift) + m * modulus;
    if (n % odd == 0) return n / odd;
  }
  return kNever;
}

// Skips that end only after many passes over the program, or only once the
// depth wraps its 32 bits, or never. After the first instruction each pass
// changes the depth alike, so the walk of the first pass and a division give
// the fewest passes and instructions to a depth of 0.
TEST(SkipKernels, PassesAfterALapSolveTheDepthModulo32Bits) {
  // A pass after the first instruction changes the depth by +1, -1, +2, -2,
  // +3, -3, +4, 0 and 0.
  const char* const kPrograms[] = {"074",       "084",  "07",   "08", "074074074",
                                   "084084084", "0707", "0870", "0f"};
  const int32_t kDepths[] = {1, 2, 3, 6, -1, -3, INT32_MAX, INT32_MIN, -INT32_MAX};
  const std::vector<bool> noBreakpoints;
  for (const char* digits : kPrograms) {
    const ProgramCode program = ProgramFromDigits(digits);
    const auto length = static_cast<uint64_t>(program.codeLength);
    for (const int32_t depth : kDepths) {
      const SkipStart start{0, 1, 0, depth};
      SCOPED_TRACE(std::string("program ") + digits + ", depth " + std::to_string(depth));
      const PlainSkip walk = WalkSkip(program, start, 1 + length);
      const SkipCourse course = PlanSkip(program, noBreakpoints, start);
      if (walk.ended) {
        EXPECT_EQ(course.length, walk.places.size());
        continue;
      }
      const uint32_t lapChange = static_cast<uint32_t>(walk.places[length].depth) -
                                 static_cast<uint32_t>(walk.places[0].depth);
      // A change below 0 is solved as its negative on the negated depth.
      const bool down = lapChange >= 0x80000000U;
      uint64_t expected = kNever;
      for (uint64_t j = 1; j <= length && lapChange != 0; ++j) {
        const uint32_t want = 0U - static_cast<uint32_t>(walk.places[j].depth);
        const uint64_t passes = down ? FewestPasses(0U - lapChange, 0U - want)
                                     : FewestPasses(lapChange, want);
        if (passes != kNever) expected = std::min(expected, 1 + passes * length + j);
      }
      EXPECT_EQ(course.length, expected);
      if (expected != kNever) {
        EXPECT_EQ(SkipAfter(program, start, expected).depth, 0);
      }
    }
  }
}

}  // namespace
}  // namespace hexdelta
