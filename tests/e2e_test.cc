/*
 * Runs the interpreter's executable as a separate process and compares its exit status and, in
 * most tests, its exact output with fixed expectations. Each test installs the program, puts
 * source files beside it, fills a ProcessRequest, passes it to RunProcess and checks the
 * ProcessResult, then removes the installation as its last step. A table of cases drives one
 * parameterized test for paths, stream failures and source forms. Three separate tests cover what
 * a table row cannot express: how far the input was consumed, file permissions, and a decoy file
 * in the working directory.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "process.h"

namespace hexdelta {
namespace {

// The text between slashes is a comment to the loader, which leaves 2050F0: two adds, two writes,
// two halt marks. The cell holds 2 when it is written twice, so the expected output is "22".
constexpr char kAddsTwo[] = "/adds two, prints/ 2050F0";
// Both messages are compared with the whole of standard error, so even a line end after them would
// fail the case.
constexpr char kReadErr[] = "Error reading from stream";
constexpr char kWriteErr[] = "Error writing to stream";

// One run of the real executable: the files beside it, how it is started,
// and every byte it must give back.
struct CliCase {
  // Also becomes the test's name, so it must be unique in the table and hold only letters and
  // digits.
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // under the program folder
  // Only the arguments and out may contain the @ABS@ marker; the other fields are used as they
  // stand.
  std::vector<std::string> arguments;
  std::string input;
  std::string out;
  std::string err;
  // In the table, 255 goes with a failed read or write of a standard stream. A source that cannot
  // be loaded still gives 0.
  int status;
  StdinKind stdinKind = StdinKind::kFile;
  StdoutKind stdoutKind = StdoutKind::kCapture;
};

// One case per row reads as the table it is.
// clang-format off
std::vector<CliCase> Cases() {
  const std::string abs = "@ABS@";  // replaced by the program folder
  // The explicit length keeps the NUL inside the string. The literal is split because "\05" would
  // be read as one octal escape and "\x1a0" as one hex escape. The 9 bytes are the six digits
  // 2050f0 plus NUL, Ctrl-Z and CR.
  const std::string nulCtrlZ("20\0" "5\x1a" "0\rf0", 9);
  // Six digits of two bytes each, low byte first and without a byte order mark, make 12 bytes.
  const std::string utf16("2\0" "0\0" "5\0" "0\0" "f\0" "0\0", 12);
  const std::string smiley = "\xf0\x9f\x98\x80.hex";
  // Rows that end at the status take kFile and kCapture from the defaults. Where input runs out,
  // out still lists everything written before the failure, such as the "1" in
  // EndOfInputDuringRead.
  return {
      {"OverviewTypicalFile", {{"code.txt", kAddsTwo}}, {}, "\n", Transcript("code.txt", "22"), "", 0},
      {"RelativePathResolvesInProgramFolder", {{"p/x.hex", kAddsTwo}}, {"p/x.hex"}, "\n", Transcript("p/x.hex", "22"), "", 0},
      {"AbsolutePath", {{"p/x.hex", kAddsTwo}}, {abs + "/p/x.hex"}, "\n", Transcript(abs + "/p/x.hex", "22"), "", 0},
      {"BackslashPathShownAsGiven", {{"p/x.hex", kAddsTwo}}, {"p\\x.hex"}, "\n", Transcript("p\\x.hex", "22"), "", 0},
      {"ExtraArgumentsIgnored", {{"x.hex", kAddsTwo}}, {"x.hex", "y", "z"}, "\n", Transcript("x.hex", "22"), "", 0},
      {"Utf8PathPassesThrough", {{smiley, kAddsTwo}}, {smiley}, "\n", Transcript(smiley, "22"), "", 0},
      {"MissingFile", {}, {"missing.hex"}, "\n", "Could not load missing.hex\r\n>", "", 0},
      {"Directory", {{"d/keep", ""}}, {"d"}, "\n", "Could not load d\r\n>", "", 0},
      {"EmptyArgument", {}, {""}, "\n", "Could not load \r\n>", "", 0},
      {"StreamProtocolPath", {{"file::x.hex", kAddsTwo}}, {"file::x.hex"}, "\n", "Could not load file::x.hex\r\n>", "", 0},
      {"AnyLineAtThePrompt", {{"x.hex", kAddsTwo}}, {"x.hex"}, "anything at all\n", Transcript("x.hex", "22"), "", 0},
      {"EmptyLineAtThePrompt", {{"x.hex", kAddsTwo}}, {"x.hex"}, "\r\n", Transcript("x.hex", "22"), "", 0},
      {"EndOfInputAtThePrompt", {{"x.hex", kAddsTwo}}, {"x.hex"}, "", Transcript("x.hex", "22"), kReadErr, 255},
      {"EndOfInputMidLineAtThePrompt", {{"x.hex", kAddsTwo}}, {"x.hex"}, "abc", Transcript("x.hex", "22"), kReadErr, 255},
      {"EndOfInputAfterCouldNotLoad", {}, {"nope"}, "", "Could not load nope\r\n>", kReadErr, 255},
      {"EndOfInputDuringRead", {{"x.hex", "2730f0"}}, {"x.hex"}, "", "Executing x.hex\r\n\r\n1", kReadErr, 255},
      {"PipeInput", {{"x.hex", "490f0"}}, {"x.hex"}, "77\n\n", Transcript("x.hex", "77"), "", 0, StdinKind::kPipe},
      {"ClosedInput", {{"x.hex", kAddsTwo}}, {"x.hex"}, "", Transcript("x.hex", "22"), kReadErr, 255, StdinKind::kClosed},
      {"OutputToDevFull", {{"x.hex", kAddsTwo}}, {"x.hex"}, "\n", "", kWriteErr, 255, StdinKind::kFile, StdoutKind::kDevFull},
      {"OutputReaderGone", {{"x.hex", kAddsTwo}}, {"x.hex"}, "\n", "", kWriteErr, 255, StdinKind::kFile, StdoutKind::kReaderGone},
      {"OutputClosed", {{"x.hex", kAddsTwo}}, {"x.hex"}, "\n", "", kWriteErr, 255, StdinKind::kFile, StdoutKind::kClosed},
      // The same program written in the loader's many accepted forms.
      {"LoaderCapitalsAndComments", {{"x.hex", "2/ note f0 /05/x/0F0"}}, {"x.hex"}, "\n", Transcript("x.hex", "22"), "", 0},
      {"LoaderCommentAcrossLines", {{"x.hex", "20/ one\r\ntwo\n/50\nf0"}}, {"x.hex"}, "\n", Transcript("x.hex", "22"), "", 0},
      {"LoaderNulAndCtrlZ", {{"x.hex", nulCtrlZ}}, {"x.hex"}, "\n", Transcript("x.hex", "22"), "", 0},
      {"LoaderUtf16", {{"x.hex", utf16}}, {"x.hex"}, "\n", Transcript("x.hex", "22"), "", 0},
      {"LoaderNoDigitsRunsNothing", {{"x.hex", "/only/ ghijk XYZ"}}, {"x.hex"}, "\n", Transcript("x.hex", ""), "", 0},
      {"LoaderUnpairedSlash", {{"x.hex", "2050f0/ 999"}}, {"x.hex"}, "\n", Transcript("x.hex", "22"), "", 0},
  };
}
// clang-format on

void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

class Cli : public testing::TestWithParam<CliCase> {};

// Replaces every marker, 5 being its length. The search starts again from the front after each
// replacement, so abs must not contain the marker itself or the loop would not end.
std::string Substitute(std::string text, const std::string& abs) {
  for (size_t at; (at = text.find("@ABS@")) != std::string::npos;)
    text.replace(at, 5, abs);
  return text;
}

TEST_P(Cli, WritesExactlyTheseBytes) {
  const CliCase& c = GetParam();
  const InstalledInterpreter i = InstallInterpreter(c.name);
  const std::string abs = i.folder.string();
  for (const auto& [name, content] : c.files) WriteFile(i.folder / name, content);
  ProcessRequest request;
  request.executable = i.executable.string();
  for (const auto& a : c.arguments) request.arguments.push_back(Substitute(a, abs));
  // The process starts away from the program folder, so a relative path that loads shows that it
  // was resolved against the program folder and not the working directory.
  request.workingDirectory = i.elsewhere.string();
  request.input = c.input;
  request.stdinKind = c.stdinKind;
  request.stdoutKind = c.stdoutKind;
  const ProcessResult r = RunProcess(request);
  // A write to a pipe whose reader is gone must end in an error status, not in death by a signal.
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, c.status);
  // With any other stdoutKind there is no captured text to compare, so the empty out of those rows
  // is not checked.
  if (c.stdoutKind == StdoutKind::kCapture) {
    EXPECT_EQ(r.out, Substitute(c.out, abs));
  }
  EXPECT_EQ(r.err, c.err);
  // The checks above are EXPECT, not ASSERT, so a failed one still lets the run get here and clean
  // up.
  RemoveInterpreter(i);
}

INSTANTIATE_TEST_SUITE_P(Table, Cli, testing::ValuesIn(Cases()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(CliInput, IsConsumedExactlyToTheLastLineRead) {
  // "," then the closing prompt take two lines; the third stays for the
  // next reader of the same file.
  const InstalledInterpreter i = InstallInterpreter("offset");
  WriteFile(i.folder / "x.hex", "490f0");
  ProcessRequest request;
  request.executable = i.executable.string();
  request.arguments = {"x.hex"};
  request.input = "12\nbye\nnext line\n";
  const ProcessResult r = RunProcess(request);
  EXPECT_EQ(r.status, 0);
  // "12\n" is 3 bytes and "bye\n" is 4, which makes 7. Reading ahead without moving the offset
  // back would leave it at 17, the end of the input.
  EXPECT_EQ(r.inputOffset, 7);
  RemoveInterpreter(i);
}

TEST(CliUnreadable, FileThatMayNotBeReadCannotBeLoaded) {
  // Root reads anything, so the run drops to an unprivileged user then.
  const InstalledInterpreter i = InstallInterpreter("unreadable");
  // Other users get only the right to pass through the parent folder. Without it the unprivileged
  // process might not reach the program at all, and the test would not be about the source file.
  std::filesystem::permissions(
      i.folder.parent_path(),
      std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
  WriteFile(i.folder / "secret.hex", kAddsTwo);
  // Has to follow WriteFile, which needs to write the file first. Clearing the owner's bits too
  // makes the file unreadable when the tests run as an ordinary user.
  std::filesystem::permissions(i.folder / "secret.hex", std::filesystem::perms::none);
  ProcessRequest request;
  request.executable = i.executable.string();
  request.arguments = {"secret.hex"};
  request.input = "\n";
  request.unprivilegedUid = 65534;
  const ProcessResult r = RunProcess(request);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Could not load secret.hex\r\n>");
  RemoveInterpreter(i);
}

TEST(CliDefault, RunsCodeTxtFromTheProgramFolder) {
  const InstalledInterpreter i = InstallInterpreter("default");
  std::filesystem::copy_file(HEXDELTA_EXAMPLES_DIR "/hello.hex", i.folder / "code.txt");
  // A decoy of the same name in the working directory: if the default were looked up there, the
  // transcript would differ.
  WriteFile(i.elsewhere / "code.txt", "not this one");
  ProcessRequest request;
  request.executable = i.executable.string();
  request.workingDirectory = i.elsewhere.string();
  request.input = "\n";
  const ProcessResult r = RunProcess(request);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Transcript("code.txt", ReadFile(HEXDELTA_EXAMPLES_DIR "/hello.out")));
  RemoveInterpreter(i);
}

}  // namespace
}  // namespace hexdelta
