// The standard library as a user meets it: hexdelta-asm finds std.hda
// beside itself with no -I, and hexdelta-run runs what it makes.
#include <gtest/gtest.h>

#include <string>

#include "process.h"
#include "scratch_folder.h"

namespace hexdelta {
namespace {

using LibraryCli = ScratchFolder;

// Euclid's algorithm with the library's divmod and move.
constexpr char kGcd[] = R"(include "std.hda"
cell a 0
cell b 1
cell q 2
cell r 3
cell w 4
at a , at b ,
at b while
  divmod a b q r w
  move b a
  move r b
  at q clear
  at b
end
at a .
halt
)";

TEST_F(LibraryCli, AProgramOnTheBundledLibraryRuns) {
  WriteFile(folder_ / "gcd.hda", kGcd);
  const ProcessResult made = Tool(HEXDELTA_ASM, {"gcd.hda", "-o", "gcd.hex"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.err, "");
  struct Case {
    const char* input;
    const char* gcd;
  };
  for (const Case& c : {Case{"12\n18\n", "6"}, Case{"0\n5\n", "5"}, Case{"7\n0\n", "7"},
                        Case{"255\n17\n", "17"}, Case{"250\n100\n", "50"},
                        Case{"1\n255\n", "1"}, Case{"128\n96\n", "32"}}) {
    const ProcessResult ran = Tool(HEXDELTA_RUN, {"gcd.hex"}, c.input);
    EXPECT_EQ(ran.status, 0) << c.input << ran.err;
    EXPECT_EQ(ran.out, c.gcd) << c.input;
  }
}

TEST_F(LibraryCli, AHelpersNameIsTaken) {
  WriteFile(folder_ / "clash.hda", "include \"std.hda\"\nmacro decup\nend\nhalt\n");
  const ProcessResult r = Tool(HEXDELTA_ASM, {"clash.hda", "-o", "clash.hex"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("clash.hda:2:1: a macro named 'decup' is defined already"),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace hexdelta
