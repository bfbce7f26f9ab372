// How the interpreter reads each kind of standard input, as a process: a
// pipe, socket or terminal sees the output before every read; a regular file
// may get it later, in the same bytes and order; a file that is both
// standard input and standard output is read one byte at a time.
//
// Programs are written as the digits that make each wanted opcode: the
// opcode at a step is |digit - previous digit|, the first previous being 0.
#include <gtest/gtest.h>

#include <string>

#include "e2e_fixture.h"
#include "process.h"

namespace hexdelta {
namespace {

constexpr char kReadErr[] = "Error reading from stream";
constexpr char kHeader[] = "Executing x.hex\r\n\r\n";
constexpr char kClosing[] = "\r\n\r\nExecution complete.\r\n>";
// Long enough for a program to notice that an answer it waits for never comes.
constexpr int kPatienceMs = 20000;

// "4" "9" "d" "8": , . , . then "f0f": [ on a non-zero cell and two halt
// marks. The second read comes after the first number was written.
constexpr char kEchoTwice[] = "49d8f0f";

struct InteractiveCase {
  const char* name;
  StdinKind stdinKind;
};

void PrintTo(const InteractiveCase& c, std::ostream* os) { *os << c.name; }

class Interactive : public testing::TestWithParam<InteractiveCase> {};

// The test answers each read only once the output before it has arrived, as
// a person or a program at the other end would.
TEST_P(Interactive, OutputArrivesBeforeEachRead) {
  const InstalledInterpreter i = InstallInterpreter(GetParam().name);
  WriteFile(i.folder / "x.hex", kEchoTwice);
  ProcessRequest request;
  request.executable = i.executable.string();
  request.arguments = {"x.hex"};
  request.workingDirectory = i.elsewhere.string();
  request.stdinKind = GetParam().stdinKind;
  request.stdoutKind = StdoutKind::kPipe;
  LiveProcess p = StartProcess(request);
  if (p.pid < 0 && GetParam().stdinKind == StdinKind::kTerminal) {
    RemoveInterpreter(i);
    GTEST_SKIP() << "this machine gives no pseudo-terminal";
  }
  ASSERT_GE(p.input, 0);
  std::string out;
  const std::string first = std::string(kHeader) + "5";
  ASSERT_EQ(::write(p.input, "5\n", 2), 2);
  const bool firstArrived = ReadOutputUntil(p, first.size(), &out, kPatienceMs);
  EXPECT_TRUE(firstArrived) << "before the second read: " << out;
  ASSERT_EQ(::write(p.input, "6\n", 2), 2);
  const std::string all = first + "6" + kClosing;
  EXPECT_TRUE(ReadOutputUntil(p, all.size(), &out, kPatienceMs)) << out;
  ASSERT_EQ(::write(p.input, "\n", 1), 1);
  const ProcessResult r = FinishProcess(p, out);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, all);
  EXPECT_EQ(r.err, "");
  RemoveInterpreter(i);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Interactive,
                         testing::Values(InteractiveCase{"Pipe", StdinKind::kPipe},
                                         InteractiveCase{"Socket", StdinKind::kSocket},
                                         InteractiveCase{"Terminal",
                                                         StdinKind::kTerminal}),
                         [](const auto& param) { return std::string(param.param.name); });

std::string Repeat(const std::string& unit, size_t times) {
  std::string text;
  for (size_t k = 0; k < times; ++k) text += unit;
  return text;
}

struct FileCase {
  const char* name;
  std::string source;
  std::string input;
  std::string out;  // stdout with stderr after it
  int status;
};

// The same bytes in the same order on stdout whatever stdin is, standard
// error after the output written before the failure.
std::vector<FileCase> FileCases() {
  // "4" reads, "94" pairs write the cell, "d8" reads and writes once more.
  const size_t writes = 100'001;  // more than one output buffer holds
  return {
      {"ManyWritesBetweenReads",
       std::string("4") + Repeat("94", writes / 2) + "9" + "d8f0f", "7\n8\n\n",
       kHeader + std::string(writes, '7') + "8" + kClosing, 0},
      // "2" "7" "3": + . , and the read finds the end of the input.
      {"OutputBeforeReadFailure", "2730f0", "", std::string(kHeader) + "1" + kReadErr,
       255},
      // "2" "7" "5" "0": + . + . and the closing prompt finds the end.
      {"ClosingPromptBeforeReadFailure", "2750f0", "",
       std::string(kHeader) + "12" + kClosing + kReadErr, 255},
  };
}

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class FileOrPipe : public testing::TestWithParam<FileCase> {};

TEST_P(FileOrPipe, SameBytesInTheSameOrder) {
  const FileCase& c = GetParam();
  const InstalledInterpreter i = InstallInterpreter(c.name);
  WriteFile(i.folder / "x.hex", c.source);
  for (const StdinKind kind : {StdinKind::kFile, StdinKind::kPipe}) {
    ProcessRequest request;
    request.executable = i.executable.string();
    request.arguments = {"x.hex"};
    request.workingDirectory = i.elsewhere.string();
    request.input = c.input;
    request.stdinKind = kind;
    request.stderrIntoStdout = true;
    const ProcessResult r = RunProcess(request);
    const char* shown = kind == StdinKind::kFile ? "file" : "pipe";
    EXPECT_EQ(r.signal, 0) << shown;
    EXPECT_EQ(r.status, c.status) << shown;
    EXPECT_EQ(r.out.size(), c.out.size()) << shown;
    EXPECT_TRUE(r.out == c.out) << shown;
  }
  RemoveInterpreter(i);
}

INSTANTIATE_TEST_SUITE_P(Table, FileOrPipe, testing::ValuesIn(FileCases()),
                         [](const auto& param) { return std::string(param.param.name); });

// `hexdelta x.hex <>rw.bin >&0`: one file, one offset. The announcement
// overwrites the file's first bytes, "," reads the line after them, the
// output lands right after that line and the closing prompt reads the line
// that follows the output.
TEST(SharedInputAndOutput, OutputLandsAfterTheLineRead) {
  const InstalledInterpreter i = InstallInterpreter("shared");
  WriteFile(i.folder / "x.hex", "490f0");  // , . ( then two halt marks
  const std::string header = kHeader;
  const std::string written = std::string("7") + kClosing;
  const std::string file = std::string(header.size(), 'F') + "7\n" +
                           std::string(written.size(), 'G') + "bye\n" + "tail";
  ProcessRequest request;
  request.executable = i.executable.string();
  request.arguments = {"x.hex"};
  request.workingDirectory = i.elsewhere.string();
  request.input = file;
  request.stdoutKind = StdoutKind::kInputFile;
  const ProcessResult r = RunProcess(request);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.inputFile, header + "7\n" + written + "bye\n" + "tail");
  EXPECT_EQ(r.inputRest, "tail");
  RemoveInterpreter(i);
}

// `hexdelta x.hex <rw.bin 1<>rw.bin`: one file, two offsets, both from 0.
// Each read sees what was written before it: the first line read is the
// announcement ("Executing x.hex", no number: 0), the second its empty line
// (0); the third starts at the two "0" written since ("007": 7). The closing
// lines then overwrite the file from there, and the prompt reads the "\n"
// they put right after the line ending "007".
TEST(SharedInputAndOutput, TwoOffsetsSeeEachOthersBytes) {
  const InstalledInterpreter i = InstallInterpreter("two-offsets");
  WriteFile(i.folder / "x.hex", "49d8c70f0");  // , . , . , . [ then two halt marks
  const std::string header = kHeader;
  const std::string file =
      std::string(header.size(), 'F') + "5\n7\n" + std::string(40, 'X') + "tail";
  ProcessRequest request;
  request.executable = i.executable.string();
  request.arguments = {"x.hex"};
  request.workingDirectory = i.elsewhere.string();
  request.input = file;
  request.stdoutKind = StdoutKind::kInputFileAgain;
  const ProcessResult r = RunProcess(request);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::string written = header + "00" + "7" + kClosing;
  EXPECT_EQ(r.inputFile, written + file.substr(written.size()));
  // The first two lines, "007\n", then the prompt's "\n".
  EXPECT_EQ(r.inputOffset, static_cast<long>(header.size() + 4 + 1));
  RemoveInterpreter(i);
}

}  // namespace
}  // namespace hexdelta
