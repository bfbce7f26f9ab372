// Input lines of "," with the number each one gives, as console bytes with
// their line end: run against ParseInt (on the decoded text), the fast
// engine's read (on the bytes) and, as its starting corpus, the number fuzzer.
#ifndef HEXDELTA_TESTS_NUMBER_LINES_H_
#define HEXDELTA_TESTS_NUMBER_LINES_H_

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string_view>

namespace hexdelta {

struct NumberLine {
  std::string_view bytes;
  int32_t number;
};

// For test names in failures: the bytes, escaped where not printable.
inline void PrintTo(const NumberLine& line, std::ostream* os) {
  *os << '"';
  for (const char c : line.bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127 && c != '"' && c != '\\') {
      *os << c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      *os << escaped;
    }
  }
  *os << '"';
}

inline constexpr NumberLine kNumberLines[] = {
    {"65\n", 65},
    {"  -12\n", -12},
    {"-1\n", -1},
    {"256\n", 256},
    {"$1F\n", 31},
    {"-$ff\n", -255},
    {"%1010\n", 10},
    {"%102\n", 2},
    {"12abc\n", 12},
    {"0x1F\n", 0},
    {"+-5\n", 0},
    {"- 5\n", 0},
    {"+\n", 0},
    {"-\n", 0},
    {"+42\n", 42},
    {"\n", 0},
    {"   \n", 0},
    {"abc\n", 0},
    {"4294967297\n", 1},
    {"2147483648\n", INT32_MIN},
    {"-2147483648\n", INT32_MIN},
    {"$fFfFfFfF\n", -1},
    {"$ 1\n", 0},
    {"% 1\n", 0},
    {"$\n", 0},
    {"$g\n", 0},
    {"12 34\n", 12},
    // Blanks before the sign: space and tab to carriage return, each alone.
    {"\t7\n", 7},
    {"\v7\n", 7},
    {"\f7\n", 7},
    {" \t\v\f-7\n", -7},
    // Other spaces are not blanks: no-break space, fullwidth seven.
    {"\xc2\xa0"
     "7\n",
     0},
    {"\xef\xbc\x97\n", 0},
    // CR is dropped wherever it stands, also inside the number.
    {"\r1\r2\r\n", 12},
    {"-\r$\r1\rF\n", -31},
    {"+\r%\r1\r0\r\n", 2},
    // NUL ends the line like LF.
    {std::string_view("34\0", 3), 34},
    // Two bytes that decode to "5"; three that decode to "7".
    {"\xc0\xb5\n", 5},
    {"\xe0\x80\xb7\n", 7},
    // A lead byte from 240 gives 0 and so ends the line.
    {"8\xf0\x9f\x98", 8},
    // Two bytes that decode to LF end it too.
    {"4\xc0\x8a", 4},
    // A lead byte takes the LF after it as its second byte.
    {"6\xc3\n\n", 6},
    {"\xc3\xa9"
     "5\n",
     0},
};

}  // namespace hexdelta

#endif  // HEXDELTA_TESTS_NUMBER_LINES_H_
