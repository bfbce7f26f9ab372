/*
 * Checks that a source gives the same digit values however it reaches the decoder: as a string in
 * memory, as blocks passed to DecodeSourceBytes, or as a file opened by LoadSource. The table
 * fixes small contents by hand, and the random test compares with a plain decoder written here.
 * One file test uses LoadSourceFromMemory as its reference and so relies on the table holding. The
 * file tests work in a folder that is made before each test and removed after it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "driver/driver.h"

namespace hexdelta {
namespace {

// The nibbles are the digits alone; the test adds the zero cells that follow them in the loaded
// code.
struct LoadCase {
  std::string content;
  std::vector<Nibble> nibbles;
};

// GoogleTest finds this by its name and calls it for failure messages; PrintToString escapes NUL
// and control bytes so that they can be read.
void PrintTo(const LoadCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.content);
}

class SourceContents : public testing::TestWithParam<LoadCase> {};

TEST_P(SourceContents, DecodeToTheseNibbles) {
  const LoadCase& c = GetParam();
  const ProgramCode program = LoadSourceFromMemory(c.content);
  EXPECT_EQ(program.codeLength, static_cast<int64_t>(c.nibbles.size()));
  // The length counts digits only, but the code is longer: "7" gives length 1 and the cells 7
  // followed by kSpareCells zeros. A source without digits gives length 0 and a single 0 cell,
  // with no spare cells.
  std::vector<Nibble> expected = c.nibbles;
  if (expected.empty()) {
    expected.push_back(0);
  } else {
    expected.resize(expected.size() + kSpareCells, 0);
  }
  EXPECT_EQ(program.code, expected);
}

// Some rows show the edges of the comment rule: "12/34" never closes its comment and loses the 3
// and 4, while "1//2" holds an empty one and loses nothing. In "0x1F" only the x is dropped, so
// the 0 counts as a digit. Contents with NUL bytes carry an explicit length, because a plain
// literal would end at the first NUL. Literals are split after "\x1a" and "\x89" so that the digit
// behind does not become part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Table, SourceContents,
    testing::Values(
        LoadCase{"", {}}, LoadCase{"/only a comment/ ghijk XYZ !?\r\n\t", {}},
        LoadCase{"1a/ note 2 /B", {1, 10, 11}}, LoadCase{"12/34", {1, 2}},
        LoadCase{"1//2", {1, 2}}, LoadCase{"1/ on one line\n2 on the next\n/3", {1, 3}},
        LoadCase{"0x1F", {0, 1, 15}}, LoadCase{"ABCDEF", {10, 11, 12, 13, 14, 15}},
        LoadCase{"abcdef", {10, 11, 12, 13, 14, 15}}, LoadCase{"9\r\n8\r\n7", {9, 8, 7}},
        LoadCase{"9\n8\n7\n", {9, 8, 7}}, LoadCase{"9\r8\r7", {9, 8, 7}},
        LoadCase{std::string("9\0"
                             "8\0"
                             "7",
                             5),
                 {9, 8, 7}},
        LoadCase{"1\x1a"
                 "2",
                 {1, 2}},
        // UTF-16 of "1/2/3": the zero bytes are ignored.
        LoadCase{std::string("1\0/\0"
                             "2\0/\0"
                             "3\0",
                             10),
                 {1, 3}},
        // Bytes of multi-byte characters are judged one by one; none of
        // these is a digit or "/", and the capital-like high bytes stay out.
        LoadCase{"\xc3\x81\xc3\x89"
                 "5",
                 {5}},
        LoadCase{"7", {7}}));

// The first block ends inside a comment. The second therefore starts with a skipped 3, its "/"
// closes the comment, and the 4 is appended behind the 1 already in the vector.
TEST(LoadSourceFromMemory, CommentStateCarriesAcrossBlocks) {
  SourceDecoder decoder;
  std::vector<Nibble> digits;
  const std::string first = "1/2", second = "3/4";
  DecodeSourceBytes(decoder, reinterpret_cast<const uint8_t*>(first.data()), first.size(),
                    &digits);
  EXPECT_EQ(decoder.inComment, 1);
  DecodeSourceBytes(decoder, reinterpret_cast<const uint8_t*>(second.data()),
                    second.size(), &digits);
  EXPECT_EQ(digits, (std::vector<Nibble>{1, 4}));
}

// The digits of a source as the format defines them, one byte at a time.
std::vector<Nibble> DigitsOneByteAtATime(const std::string& source, bool* inComment) {
  // The caller's flag is both the starting state and the result, so it tells afterwards whether
  // the source ended inside a comment.
  std::vector<Nibble> digits;
  for (const char c : source) {
    if (c == '/') {
      *inComment = !*inComment;
    } else if (!*inComment && c >= '0' && c <= '9') {
      digits.push_back(static_cast<Nibble>(c - '0'));
    } else if (!*inComment && c >= 'a' && c <= 'f') {
      digits.push_back(static_cast<Nibble>(c - 'a' + 10));
    } else if (!*inComment && c >= 'A' && c <= 'F') {
      digits.push_back(static_cast<Nibble>(c - 'A' + 10));
    }
  }
  return digits;
}

// Sources whose digits, comments and other bytes fall at every place of
// the decoder's words, handed over in blocks of every size.
TEST(DecodeSourceBytes, MatchesOneByteAtATimeInAnyBlocks) {
  // The fixed seed gives the same sources in each run, so a failure can be repeated.
  std::mt19937_64 random(2026);
  // Includes the direct neighbours of the digit ranges, "/" before 0, "@" before A, "`" before a,
  // and G and g behind F and f, where a range test that is off by one would show.
  const std::string kBytes =
      std::string("0123456789abcdefABCDEFgG/ \n\r") + '\0' + "\x80\xc3\xff@`";
  for (int i = 0; i < 3000; ++i) {
    std::string source;
    const bool fewSlashes = i % 2 == 0;
    for (uint64_t n = random() % 300; n > 0; --n) {
      char c = kBytes[random() % kBytes.size()];
      // Picked evenly, "/" opens and closes comments often. In every other round about seven of
      // eight become a 7, which leaves long stretches without a change of state.
      if (c == '/' && fewSlashes && random() % 8 != 0) c = '7';
      source += c;
    }
    bool inComment = false;
    const std::vector<Nibble> expected = DigitsOneByteAtATime(source, &inComment);
    SourceDecoder decoder;
    std::vector<Nibble> digits;
    for (size_t at = 0; at < source.size();) {
      // Blocks are 1 to 40 bytes long, and the last is cut to what remains. An empty source makes
      // no call at all and must still agree.
      const size_t block = std::min<size_t>(source.size() - at, 1 + random() % 40);
      DecodeSourceBytes(decoder, reinterpret_cast<const uint8_t*>(source.data()) + at,
                        block, &digits);
      at += block;
    }
    ASSERT_EQ(digits, expected) << testing::PrintToString(source);
    // A wrong comment state at the very end changes no digit, so it has to be compared separately.
    ASSERT_EQ(decoder.inComment, inComment ? 1 : 0) << testing::PrintToString(source);
  }
}

class LoadSourceFiles : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("hexdelta-loader-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "sub");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& content) {
    const auto path = dir_ / name;
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps line ends and NUL bytes as given. The stream is a temporary and closes at
    // the end of the statement, so the file is complete before a test loads it.
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }
  std::filesystem::path dir_;
};

TEST_F(LoadSourceFiles, ReadsAFileWhole) {
  const std::string big(5 << 20, 'a');  // one line of several megabytes
  const std::string path = Write("big.hex", big + "/x/7");
  ProgramCode program;
  ASSERT_TRUE(LoadSource(path, &program));
  EXPECT_EQ(program.codeLength, static_cast<int64_t>(big.size()) + 1);
  EXPECT_EQ(program.code.size(), big.size() + 1 + kSpareCells);
  // The 5 << 20 letters fill the cells 0 to 5242879, the x is in a comment, and so the 7 must be
  // in cell 5242880.
  EXPECT_EQ(program.code[big.size()], 7);
}

// The file is read in blocks and the digits kept in storage that grows as
// they come; whether the digits stand early or late, the result is the one
// decoded from memory in one go.
TEST_F(LoadSourceFiles, ReadsTheSameWhereverTheDigitsStand) {
  const std::string digits(size_t{3} << 20, 'b');
  // The comment is 1.5 MiB of the digit 1 between two slashes, so any part of it wrongly taken as
  // code would add digits.
  std::string comment(size_t{3} << 19, '1');
  comment.front() = comment.back() = '/';
  // In turn: digits that come late, a single digit after a long comment, and digits that stop and
  // start again.
  const std::vector<std::vector<std::string>> pieces = {
      {comment, digits},
      {digits, comment, "7"},
      {"5", comment, digits, comment, digits},
  };
  for (const auto& parts : pieces) {
    std::string content;
    for (const std::string& part : parts) content += part;
    const std::string path = Write("p.hex", content);
    ProgramCode loaded;
    ASSERT_TRUE(LoadSource(path, &loaded));
    const ProgramCode expected = LoadSourceFromMemory(content);
    EXPECT_EQ(loaded.codeLength, expected.codeLength);
    EXPECT_TRUE(loaded.code == expected.code);
  }
}

TEST_F(LoadSourceFiles, BackslashesSeparateLikeSlashes) {
  Write("sub/p.hex", "2050f0");
  // Only the last separator is a backslash. Taken literally, it would be part of a file name that
  // does not exist, so loading succeeds only if it is treated as "/".
  const std::string path = (dir_ / "sub").string() + "\\p.hex";
  ProgramCode program;
  ASSERT_TRUE(LoadSource(path, &program));
  EXPECT_EQ(program.codeLength, 6);
}

TEST_F(LoadSourceFiles, TheseCannotBeOpened) {
  // Files that exist: a "::" anywhere in the path names no file.
  ASSERT_TRUE(std::filesystem::is_regular_file(Write("x::y.hex", "1")));
  ASSERT_TRUE(std::filesystem::is_regular_file(Write("a::b/p.hex", "1")));
  // An empty path, a missing file, a folder, and "::" once in the file name and once in a folder
  // name.
  const std::string cases[] = {"", (dir_ / "missing.hex").string(),
                               (dir_ / "sub").string(), (dir_ / "x::y.hex").string(),
                               (dir_ / "a::b" / "p.hex").string()};
  for (const std::string& path : cases) {
    ProgramCode program;
    // A value other than 0 beforehand shows that a failed load resets the program; it must end up
    // just like one loaded from an empty source.
    program.codeLength = 99;
    EXPECT_FALSE(LoadSource(path, &program)) << path;
    EXPECT_EQ(program.codeLength, 0) << path;
    EXPECT_EQ(program.code, std::vector<Nibble>{0}) << path;
  }
}

}  // namespace
}  // namespace hexdelta
