// Assembler text of what the optimiser on block chains changes, for the
// equivalence tests, the engine fuzzer and the random-program benchmark:
// cells set to known values and then read over, loops whose trip count is
// known on one path into them and not on another, loop bodies broken by a
// pop or a halt mark, known bytes written after clear loops and adds, moves
// inside a loop far enough to grow the tape, and short counted loops, alone
// and nested, and loops whose passes each go a cell or two further. Each
// piece but those comes back to the cell it started on, so that the
// assembler can place every "if" and an outer loop comes back to its cell.
#ifndef HEXDELTA_TESTS_OPTIMISER_SHAPES_H_
#define HEXDELTA_TESTS_OPTIMISER_SHAPES_H_

#include <cstdint>
#include <iterator>
#include <random>
#include <string>

namespace hexdelta {

inline std::string MoveBy(int64_t by) {
  if (by == 0) return "";
  return by < 0 ? " <" + std::to_string(-by) : " >" + std::to_string(by);
}

// `pick(n)` gives a whole number below n: from a random source, or from a
// fuzzer's bytes. `walks`: the piece may be one that leaves the data pointer
// elsewhere.
template <typename Pick>
std::string ShapePiece(Pick& pick, int depth, bool walks) {
  // The cell beside, on either side.
  const int64_t side = pick(2) == 0 ? 1 : -1;
  const std::string go = MoveBy(side);
  const std::string back = MoveBy(-side);
  const std::string add = " +" + std::to_string(1 + pick(3));
  // Small counts most of the time, so that loops stay short.
  const std::string known = std::to_string(pick(4) == 0 ? pick(256) : pick(7));
  const std::string small = std::to_string(1 + pick(8));
  // Picked apart from the text, so that every compiler draws them in one order.
  const bool first = pick(2) == 0;
  const bool second = pick(2) == 0;
  switch (pick(walks ? 11 : depth < 2 ? 10 : 9)) {
    case 0:  // a known value, read over or not, counts a loop and is written
      return " set " + known + (first ? " ," : "") + " while -" + go + add + back +
             " end" + (second ? go + " :" + back : "");
    case 1: {  // the loop's count is known when the body ran, and old when it did not
      const std::string body = go + " set " + known + back;
      return " ," + (first ? " if" + body : " while" + body + " clear") + " end" + go +
             " while -" + go + add + back + " end" + back;
    }
    case 2:  // the loop's count is known when the "if" skipped, and read when it ran
      return go + " set " + known + back + " , if" + go + " ," + back + " end" + go +
             " while -" + go + add + back + " end" + back;
    case 3:  // an inner count known on the first pass only, then read
      return " set " + small + " while -" + go + " while -" + go + add + back + " end ," +
             back + " end";
    case 4: {  // a loop body broken by a pop, a halt mark, a write or a turn
      static const char* const kBreaks[] = {" ]", " ]", " pad _", " .", " pad @"};
      const uint64_t kind = pick(first ? std::size(kBreaks) : 4);
      return " set " + small + " while -" + go + add + kBreaks[kind] + back + " end";
    }
    case 5: {  // known bytes: a clear loop or a set, adds, writes
      static const char* const kStarts[] = {" while - end", " clear", " set 0",
                                            " ( ( ( ( ( ( ( ("};
      std::string text = kStarts[pick(std::size(kStarts))];
      for (uint64_t n = 1 + pick(4); n > 0; --n) {
        const bool down = pick(3) == 0;
        const uint64_t by = 1 + pick(down ? 40 : 200);
        text += (down ? " -" : " +") + std::to_string(by);
        text += pick(2) == 0 ? " :" : " .";
      }
      return text;
    }
    case 6: {  // a loop body that reaches past an end of the tape
      const int64_t far = first ? 25 + static_cast<int64_t>(pick(20))
                                : -35 - static_cast<int64_t>(pick(10));
      return " set " + small + " while -" + MoveBy(far) + add + (second ? " :" : "") +
             MoveBy(-far) + " end";
    }
    case 7: {  // a short counted loop, stepping by one or by two
      if (first) {
        return " set " + small + " while -" + go + add + go + " -" + back + back + " end";
      }
      const std::string even = std::to_string(2 * (1 + pick(4)));
      return " set " + even + " while -2" + go + add + back + " end";
    }
    case 8: {  // short counted loops, one in the other
      const std::string inner = std::to_string(1 + pick(4));
      return " set " + small + " while -" + go + " set " + inner + " while -" + go + add +
             (second ? " :" : "") + back + " end" + back + " end";
    }
    case 9: {  // another piece inside a short counted loop, on the cell beside
      const std::string piece = ShapePiece(pick, depth + 1, false);
      return " set " + small + " while -" + go + piece + back + " end";
    }
    default: {  // passes that each move the count on by a cell or two, past a tape end
      const int64_t stride = side * static_cast<int64_t>(1 + pick(2));
      const std::string count = std::to_string(10 + pick(50));
      return " set " + count + " while -" + (first ? " :" : "") + " while -" +
             MoveBy(stride) + " +" + MoveBy(-stride) + " end" + MoveBy(stride) + " end";
    }
  }
}

// A whole program: two to six pieces, each on a cell a little way from the
// last, now and then near an end of the tape; most end with a halt.
template <typename Pick>
std::string ShapedProgram(Pick& pick) {
  std::string source;
  if (pick(4) == 0) {
    const bool right = pick(2) == 0;
    source += right ? " >26" : " <35";
  }
  for (uint64_t n = 2 + pick(5); n > 0; --n) {
    source += ShapePiece(pick, 0, true);
    source += MoveBy(static_cast<int64_t>(pick(7)) - 3);
  }
  if (pick(8) != 0) source += " halt";
  return source;
}

// Pieces inside an outer loop of up to 250 passes, for programs that run
// long enough to be timed; the loop's cell steps down by one, so that most
// of them halt.
template <typename Pick>
std::string ShapedLoopProgram(Pick& pick) {
  // Each piece two cells or more from the last and from the loop's cell.
  std::string source = " set " + std::to_string(20 + pick(231)) + " while - >2";
  int64_t at = 2;
  for (uint64_t n = 1 + pick(4); n > 0; --n) {
    source += ShapePiece(pick, 0, false);
    const int64_t by = 3 + static_cast<int64_t>(pick(2));
    at += by;
    source += MoveBy(by);
  }
  return source + MoveBy(-at) + " end halt";
}

// The picks of a random source, for ShapedProgram.
struct RandomPick {
  std::mt19937_64* random;
  uint64_t operator()(uint64_t below) { return (*random)() % below; }
};

}  // namespace hexdelta

#endif  // HEXDELTA_TESTS_OPTIMISER_SHAPES_H_
