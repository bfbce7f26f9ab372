// hexdelta-asm's includes and -E as a process: which file an include reads,
// what a mistake in an included file names, and the expanded source.
#include <gtest/gtest.h>

#include <sstream>

#include "e2e_fixture.h"
#include "process.h"
#include "scratch_folder.h"
#include "tools_test_util.h"

namespace hexdelta {
namespace {

// Runs the assembler on small sets of files written to a scratch folder, and checks which file
// each include reads and how messages, maps, listings and traces name it. Most lookup tests
// compare digits with those of a plain program without includes, so they hold whatever the
// encoding is. Others assemble first and then hand the listing or the map to the tracer, so the
// files must be written before each run.
class AsmIncludes : public ScratchFolder {
 protected:
  ProcessResult Asm(std::vector<std::string> arguments, std::string input = "") {
    return Tool(HEXDELTA_ASM, std::move(arguments), std::move(input));
  }
  // The one program "name" assembles to, with no message.
  std::string Digits(std::vector<std::string> arguments) {
    const ProcessResult r = Asm(std::move(arguments));
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function that returns a string.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Only the digits are comparable: the listing also carries the source text, which differs
    // between two programs that assemble alike.
    return DigitsOf(r.out);
  }
};

// Both files define the same macro with different counts, so the digits tell which of them was
// read.
constexpr char kTwoPluses[] = "macro up\n +2\nend\n";
constexpr char kThreePluses[] = "macro up\n +3\nend\n";

TEST_F(AsmIncludes, ReadsBesideTheIncludingFileFirst) {
  std::filesystem::create_directories(folder_ / "src");
  std::filesystem::create_directories(folder_ / "more");
  Put("src/main.hda", "include \"up.hda\"\nup\n: halt\n");
  Put("src/up.hda", kTwoPluses);
  Put("more/up.hda", kThreePluses);
  Put("plain.hda", "+2 : halt\n");
  // The tool is given src/main.hda from outside src, so finding +2 shows that the search starts at
  // the including file's folder and not at the working one. Had "more" come first, the result
  // would be +3.
  EXPECT_EQ(Digits({"src/main.hda", "-I", "more"}), Digits({"plain.hda"}));
}

TEST_F(AsmIncludes, ThenInEachFolderOfDashIInTurn) {
  std::filesystem::create_directories(folder_ / "one");
  std::filesystem::create_directories(folder_ / "two");
  Put("main.hda", "include \"up.hda\"\nup\n: halt\n");
  Put("two/up.hda", kTwoPluses);
  // This run must come before one/up.hda is written: with "one" still empty, the search has to go
  // on to "two". The same arguments then give +3 once the first folder has the file.
  const std::string two = Digits({"main.hda", "-I", "one", "-I", "two"});
  Put("one/up.hda", kThreePluses);
  const std::string one = Digits({"main.hda", "-I", "one", "-I", "two"});
  Put("plain2.hda", "+2 : halt\n");
  Put("plain3.hda", "+3 : halt\n");
  EXPECT_EQ(two, Digits({"plain2.hda"}));
  EXPECT_EQ(one, Digits({"plain3.hda"}));
}

TEST_F(AsmIncludes, AnIncludedFileIncludesFromItsOwnFolder) {
  std::filesystem::create_directories(folder_ / "lib" / "deep");
  Put("main.hda", "include \"lib/a.hda\"\nup\n: halt\n");
  // "deep" exists only under lib, so this include fails if it is looked up from main.hda's folder.
  Put("lib/a.hda", "include \"deep/b.hda\"\n");
  Put("lib/deep/b.hda", kTwoPluses);
  Put("plain.hda", "+2 : halt\n");
  EXPECT_EQ(Digits({"main.hda"}), Digits({"plain.hda"}));
}

TEST_F(AsmIncludes, AFileIsReadOnceThoughIncludedTwice) {
  Put("main.hda", "include \"up.hda\"\ninclude \"up.hda\"\nup\n: halt\n");
  Put("up.hda", kTwoPluses);
  Put("plain.hda", "+2 : halt\n");
  // Digits also requires an empty standard error, so the repeated include, and with it the macro's
  // definition, must pass without a message.
  EXPECT_EQ(Digits({"main.hda"}), Digits({"plain.hda"}));
}

TEST_F(AsmIncludes, ACycleIsOneError) {
  Put("main.hda", "include \"a.hda\"\nhalt\n");
  Put("a.hda", "include \"b.hda\"\n");
  Put("b.hda", "\ninclude \"a.hda\"\n");
  const ProcessResult r = Asm({"main.hda"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "b.hda:2:1: including 'a.hda' makes a cycle: a.hda -> b.hda -> a.hda\n");
}

TEST_F(AsmIncludes, AMissingFileIsOneErrorAtTheInclude) {
  const ProcessResult r = Asm({"-"}, "+\ninclude \"nowhere.hda\"\nhalt\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "<stdin>:2:1: cannot find the file 'nowhere.hda' to include\n");
}

TEST_F(AsmIncludes, AMistakeNamesTheIncludedFileAndTheCall) {
  Put("main.hda", "include \"lib.hda\"\n\nbad\nhalt\n");
  Put("lib.hda", "; a library\nmacro bad\n  +0\nend\n");
  const ProcessResult r = Asm({"main.hda"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "lib.hda:3:3: a repeat count runs from 1 to 65535\n"
            "main.hda:3:1: note: in the macro 'bad' called here\n");
}

TEST_F(AsmIncludes, TheMapNamesTheFileOfIncludedCodeAndTheCallOfAMacro) {
  Put("main.hda", "include \"lib.hda\"\nup\nhalt\n");
  Put("lib.hda", "macro up\n +\nend\n:\n");
  const ProcessResult r = Asm({"main.hda", "-m", "main.map"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(folder_ / "main.map"),
            "hexdelta source map 1\nsource main.hda\nfile lib.hda\n0 0 4\nfile main.hda\n1 1 2\n"
            "2 7 3\n");
  // The listing keeps one row per line of the main source, and the included
  // code on rows of its own after the include's.
  EXPECT_EQ(r.out, "/ include \"lib.hda\" /\n"
                   "6                       / lib.hda:4: : /\n"
                   "4                       / up /\n"
                   "4530f0                  / halt /\n");
}

// --source reads the file and the line of included code off the listing, as
// --map reads them off the map; a macro's digits are its call's.
TEST_F(AsmIncludes, TheTracersSourceNamesTheIncludedFilesLinesAsTheMapDoes) {
  std::filesystem::create_directories(folder_ / "lib");
  Put("main.hda", "include \"lib/io.hda\"\nup\nhalt\n");
  Put("lib/io.hda",
      "include \"more.hda\"\nmacro up\n  +\n  twice\nend\n:   ; writes\n");
  Put("lib/more.hda", "macro twice\n  + +\nend\n\n+ .\n");
  ASSERT_EQ(Asm({"main.hda", "-m", "main.map", "-o", "main.hex"}).status, 0);
  EXPECT_EQ(ReadFile(folder_ / "main.hex"),
            "/ include \"lib|io.hda\" /\n"
            "27                      / lib|more.hda:5: + . /\n"
            "d                       / lib|io.hda:6: :   ; writes /\n"
            "bdf                     / up /\n"
            "0f                      / halt /\n");
  const ProcessResult source = Tool(HEXDELTA_TRACE, {"--source", "main.hex"});
  const ProcessResult map = Tool(HEXDELTA_TRACE, {"--map", "main.map", "main.hex"});
  EXPECT_EQ(source.status, 0) << source.err;
  // The cell holds 1 at both writes: '.' prints it as the number "1", and ':' writes it as the
  // byte 0x01.
  EXPECT_EQ(source.out, "1\x01");
  EXPECT_EQ(source.err,
            "    step    pos nib  op sym     dp cell dir skip halt stack  source\n"
            "       1      0   2   2   +     36    1   1    0    0     0  lib/more.hda:L5 + .\n"
            "       2      1   7   5   .     36    1   1    0    0     0  lib/more.hda:L5 + .\n"
            "       3      2   d   6   :     36    1   1    0    0     0  lib/io.hda:L6 :   ; writes\n"
            "       4      3   b   2   +     36    2   1    0    0     0  L2 up\n"
            "       5      4   d   2   +     36    3   1    0    0     0  L2 up\n"
            "       6      5   f   2   +     36    4   1    0    0     0  L2 up\n"
            "       7      6   0  15   _     36    4   1    0    1     0  L3 halt\n"
            "       8      7   f  15   _     36    4   1    0    2     0  L3 halt\n");
  // The listing and the map must lead to the same trace, byte for byte, although only one of them
  // is read in each run.
  EXPECT_EQ(map.err, source.err);
}

TEST_F(AsmIncludes, TheTracerShowsTheIncludedFilesLinesFromTheMap) {
  std::filesystem::create_directories(folder_ / "lib");
  Put("main.hda", "include \"lib/io.hda\"\nup\nhalt\n");
  Put("lib/io.hda", "macro up\n +\nend\n  :   ; writes\n");
  ASSERT_EQ(Asm({"main.hda", "-m", "main.map", "-o", "main.hex"}).status, 0);
  const ProcessResult r =
      Tool(HEXDELTA_TRACE, {"--map", "main.map", "--max-steps", "100", "main.hex"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The tracer drops the line's indentation but keeps the comment after the code.
  EXPECT_NE(r.err.find(" lib/io.hda:L4 :   ; writes\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" L2 up\n"), std::string::npos) << r.err;
}

// Only the rows right after an include's row name another file, so a
// listing's own line that looks like one stays a line of its source.
TEST_F(AsmIncludes, TheTracersSourceTakesARowForAnIncludedFilesOnlyAfterAnInclude) {
  struct Case {
    const char* listing;
    std::vector<std::string> lines;  // the source column, step by step
  };
  const std::vector<Case> kCases = {
      {"2 / a:3: b /\n50f0 / c /\n", {"L1 a:3: b", "L2 c", "L2 c", "L2 c", "L2 c"}},
      {"/ include \"x\" /\n2 / a|b:3: c /\n50f0 / d /\n",
       {"a/b:L3 c", "L2 d", "L2 d", "L2 d", "L2 d"}},
      {"/ include \"x\" /\n/ x:1: include \"y\" /\n2 / y:12: c /\n"
       "/ x:2: /\n50 / x:3: d /\nf0 / e /\n",
       {"y:L12 c", "x:L3 d", "x:L3 d", "L2 e", "L2 e"}},
      // Code before the include on its line.
      {"2 / + include \"x\" /\n0 / x:4: + /\n50f0 / d /\n",
       {"L1 + include \"x\"", "x:L4 +", "L2 d", "L2 d", "L2 d", "L2 d"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.listing);
    const ProcessResult r = Tool(HEXDELTA_TRACE, {"--source", "-"}, c.listing);
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream rows(r.err);
    std::string header;
    ASSERT_TRUE(std::getline(rows, header));
    // The column is found from the header, so the test does not depend on the widths of those
    // before it.
    const size_t column = header.find("source");
    std::vector<std::string> lines;
    for (std::string row; std::getline(rows, row);) lines.push_back(row.substr(column));
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(AsmIncludes, DashEShowsTheExpandedSourceThatAssemblesTheSame) {
  Put("lib.hda", "macro bump x\n  cell t 1\n  at t +\n  at x +2\nend\n");
  const std::string source =
      "include \"lib.hda\"\ncell a 0\nbump a\nwhile - end\nprint \"A\"\nhalt\n";
  Put("main.hda", source);
  const ProcessResult r = Asm({"-E", "main.hda"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "cell a 0\ncell t'1 1\nat t'1 +\nat a +2\nwhile - end\n"
            "set 65 :\nhalt\n");
  Put("expanded.hda", r.out);
  // Assembling the output again also shows that the assembler accepts the names it made up, such
  // as "t'1".
  EXPECT_EQ(Digits({"expanded.hda"}), Digits({"main.hda"}));
}

TEST_F(AsmIncludes, DashEGoesWithNeitherDisassemblyNorAMap) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-E", "-d", "-"}, {"-E", "-m", "x.map", "-"},
        {"-E", "--from-bf", "-"}}) {
    const ProcessResult r = Asm(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("-E goes with none of -d, --from-bf and -m"), std::string::npos);
  }
}

}  // namespace
}  // namespace hexdelta
