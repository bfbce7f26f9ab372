// Terminating signals, as a process: the interpreter writes out the output
// it holds, puts a file standard input back to the end of the last line it
// took, and ends by the signal it got.
//
// Programs are written as the digits that make each wanted opcode: the
// opcode at a step is |digit - previous digit|, the first previous being 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e_fixture.h"
#include "process.h"

namespace hexdelta {
namespace {

constexpr char kHeader[] = "Executing x.hex\r\n\r\n";
constexpr char kInput[] = "7\nREST\n";
constexpr int kPatienceMs = 20000;  // a guard against a hang, not a measure

std::string Repeat(const std::string& unit, size_t times) {
  std::string text;
  for (size_t k = 0; k < times; ++k) text += unit;
  return text;
}

// "4" reads the line "7", "94" pairs and the last "9" write it 3001 times,
// then "b986532d" (+ + > + > + > and "{" back to its start) runs for ever,
// touching three new cells a lap and writing nothing.
const size_t kWrites = 3001;
std::string ReadWriteThenGrow() { return "4" + Repeat("94", kWrites / 2) + "9b986532d"; }

// "4" reads a line and "2" adds 1; then "46bccdd2" for ever: + + . > < > <
// and "{" back to its start, each lap writing the cell, 2 higher.
constexpr char kReadThenCount[] = "4246bccdd2";

// What kReadThenCount writes after reading `first`: the cell's values in
// decimal, one after the other, `size` bytes of them.
std::string CountedOutput(int first, size_t size) {
  std::string out;
  for (int cell = (first + 1) % 256; out.size() < size; cell = (cell + 2) % 256) {
    out += std::to_string((cell + 2) % 256);
  }
  out.resize(size);
  return out;
}

ProcessRequest Request(const InstalledInterpreter& i) {
  ProcessRequest request;
  request.executable = i.executable.string();
  request.arguments = {"x.hex"};
  request.workingDirectory = i.elsewhere.string();
  request.input = kInput;
  return request;
}

// Waits, without a clock, until `ready` holds; false when the process is gone first.
template <typename Ready>
bool WaitFor(const LiveProcess& p, Ready ready) {
  while (!ready()) {
    if (RunState(p) == '?' || RunState(p) == 'Z') return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct SignalCase {
  const char* name;
  int signal;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class Signalled : public testing::TestWithParam<SignalCase> {};

// ( exec 3<in.txt; timeout ./hexdelta <&3; cat <&3 ): the program has read
// its line and written its output, which sits in the interpreter's buffers,
// and runs on when the signal comes.
TEST_P(Signalled, WritesWhatItHeldPutsInputBackAndEndsBySignal) {
  const InstalledInterpreter i = InstallInterpreter(GetParam().name);
  WriteFile(i.folder / "x.hex", ReadWriteThenGrow());
  LiveProcess p = StartProcess(Request(i));
  // Its memory grows only once it is in the endless part, far past the few
  // MiB it needs before: it has read and written all it ever will.
  const bool looping = WaitFor(p, [&] { return ResidentBytes(p) > (64L << 20); });
  EXPECT_TRUE(looping);
  ::kill(p.pid, GetParam().signal);
  const ProcessResult r = FinishProcess(p, std::string());
  EXPECT_EQ(r.signal, GetParam().signal);
  EXPECT_EQ(r.out, kHeader + std::string(kWrites, '7'));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.inputOffset, 2);
  EXPECT_EQ(r.inputRest, "REST\n");
  RemoveInterpreter(i);
}

INSTANTIATE_TEST_SUITE_P(
    Each, Signalled,
    testing::Values(SignalCase{"SIGTERM", SIGTERM}, SignalCase{"SIGINT", SIGINT},
                    SignalCase{"SIGHUP", SIGHUP}, SignalCase{"SIGQUIT", SIGQUIT},
                    SignalCase{"SIGXCPU", SIGXCPU}, SignalCase{"SIGXFSZ", SIGXFSZ}),
    [](const auto& param) { return std::string(param.param.name); });

// The output goes to a pipe that the test stops reading, so the interpreter
// sleeps inside a write of unknown progress when the signal comes: every byte
// must come out once, in order, and the process must end.
TEST(SignalWhileWriting, NoByteLostOrRepeated) {
  const InstalledInterpreter i = InstallInterpreter("blocked");
  WriteFile(i.folder / "x.hex", kReadThenCount);
  ProcessRequest request = Request(i);
  request.stdoutKind = StdoutKind::kPipe;
  LiveProcess p = StartProcess(request);
  std::string out;
  ASSERT_TRUE(ReadOutputUntil(p, size_t{1} << 20, &out, kPatienceMs));
  EXPECT_TRUE(WaitFor(p, [&] { return RunState(p) == 'S'; }));
  ::kill(p.pid, SIGTERM);
  while (ReadOutputUntil(p, out.size() + 1, &out, kPatienceMs)) {
  }
  ::kill(p.pid, SIGKILL);  // no effect unless it hangs, which then shows
  const ProcessResult r = FinishProcess(p, out);
  EXPECT_EQ(r.signal, SIGTERM);
  const std::string header = kHeader;
  ASSERT_GT(r.out.size(), header.size());
  EXPECT_TRUE(r.out == header + CountedOutput(7, r.out.size() - header.size()));
  EXPECT_EQ(r.inputRest, "REST\n");
  RemoveInterpreter(i);
}

// A file size limit on standard output: the write that meets it raises
// SIGXFSZ; the bytes that fit are there, and the input is put back.
TEST(SignalFromFileSizeLimit, KeepsWhatFitsAndPutsInputBack) {
  const InstalledInterpreter i = InstallInterpreter("fsize");
  WriteFile(i.folder / "x.hex", kReadThenCount);
  ProcessRequest request = Request(i);
  const size_t limit = 300'000;
  request.fileSizeLimitBytes = static_cast<long>(limit);
  const ProcessResult r = RunProcess(request);
  EXPECT_EQ(r.signal, SIGXFSZ);
  const std::string header = kHeader;
  EXPECT_TRUE(r.out == header + CountedOutput(7, limit - header.size()));
  EXPECT_EQ(r.inputOffset, 2);
  EXPECT_EQ(r.inputRest, "REST\n");
  RemoveInterpreter(i);
}

// Lines of numbers from 1 to 255, drawn at random so that bytes sent out of
// order show, up to `size` bytes of them.
struct NumberFile {
  std::string text;
  std::vector<int> numbers;
};

NumberFile RandomNumberLines(size_t size, uint32_t start) {
  std::mt19937 random(start);
  NumberFile file;
  while (file.text.size() < size) {
    file.numbers.push_back(1 + static_cast<int>(random() % 255));
    file.text += std::to_string(file.numbers.back()) + "\n";
  }
  return file;
}

// What "." writes for the lines of `file` before `offset`; false when
// `offset` is not the end of a line.
bool WrittenBefore(const NumberFile& file, long offset, std::string* written) {
  long at = 0;
  for (const int number : file.numbers) {
    if (at >= offset) break;
    const std::string digits = std::to_string(number);
    *written += digits;
    at += static_cast<long>(digits.size()) + 1;
  }
  return at == offset;
}

// ", while . , end print "END" + while +2 end": reads lines and writes each
// until a 0, writes "END", then adds 2 to an odd cell for ever. That last
// loop reads nothing, writes nothing and touches no new cell, so the engine
// still holds "END" in its own buffer when the signal comes.
constexpr char kEchoThenHold[] =
    "445300ff012f0511223b9b2b24d460909c3975ec357dff00fed0fdbbc4";

class SignalledWhileTheEngineHolds : public testing::TestWithParam<SignalCase> {};

TEST_P(SignalledWhileTheEngineHolds, WritesItsBytesAndPutsALongInputBack) {
  const InstalledInterpreter i =
      InstallInterpreter(std::string("holding-") + GetParam().name);
  WriteFile(i.folder / "x.hex", kEchoThenHold);
  // The 0 lies past the first blocks of input, and more follows it.
  const NumberFile before = RandomNumberLines(150'000, 1);
  const NumberFile after = RandomNumberLines(100'000, 2);
  ProcessRequest request = Request(i);
  request.input = before.text + "0\nREST\n" + after.text;
  LiveProcess p = StartProcess(request);
  // The reads and writes take a few milliseconds of processor time: long
  // past them, the process is in its endless loop.
  EXPECT_TRUE(WaitFor(p, [&] { return CpuMilliseconds(p) >= 500; }));
  ::kill(p.pid, GetParam().signal);
  const ProcessResult r = FinishProcess(p, std::string());
  EXPECT_EQ(r.signal, GetParam().signal);
  std::string written;
  WrittenBefore(before, static_cast<long>(before.text.size()), &written);
  const std::string expected = kHeader + written + "END";
  EXPECT_TRUE(r.out == expected) << r.out.size() << " bytes, not " << expected.size()
                                 << "; the last ones: " << r.out.substr(r.out.size() - 8);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.inputOffset, static_cast<long>(before.text.size() + 2));
  EXPECT_TRUE(r.inputRest == "REST\n" + after.text) << r.inputRest.substr(0, 16);
  RemoveInterpreter(i);
}

INSTANTIATE_TEST_SUITE_P(
    Each, SignalledWhileTheEngineHolds,
    testing::Values(SignalCase{"SIGTERM", SIGTERM}, SignalCase{"SIGINT", SIGINT},
                    SignalCase{"SIGHUP", SIGHUP}, SignalCase{"SIGQUIT", SIGQUIT},
                    SignalCase{"SIGXCPU", SIGXCPU}, SignalCase{"SIGXFSZ", SIGXFSZ}),
    [](const auto& param) { return std::string(param.param.name); });

// ", while . - end + while +2 end": reads 200 and writes it and every number
// below it down to 1, in a loop run often enough to be compiled, then adds 2
// to an odd cell for ever. The compiled writes are in the engine's buffer
// when the signal comes.
constexpr char kCountDownThenHold[] = "445300ff012f05223b99acff00fed0fdbbc4";

TEST(SignalAfterALongWritingLoop, WritesEveryNumberTheLoopWrote) {
  const InstalledInterpreter i = InstallInterpreter("counted-down");
  WriteFile(i.folder / "x.hex", kCountDownThenHold);
  ProcessRequest request = Request(i);
  request.input = "200\nREST\n";
  LiveProcess p = StartProcess(request);
  EXPECT_TRUE(WaitFor(p, [&] { return CpuMilliseconds(p) >= 500; }));
  ::kill(p.pid, SIGTERM);
  const ProcessResult r = FinishProcess(p, std::string());
  EXPECT_EQ(r.signal, SIGTERM);
  std::string expected = kHeader;
  for (int n = 200; n > 0; --n) expected += std::to_string(n);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.inputOffset, 4);
  EXPECT_EQ(r.inputRest, "REST\n");
  RemoveInterpreter(i);
}

// ", while . , end halt" writes each line it reads, to a pipe that the test
// stops reading. Each read hands the engine's last number to the console,
// whose full buffer is then sent and blocks part way, on a pipe smaller than
// it: the signal comes while that send holds the rest of the buffer and the
// engine the number after it, and the input has been read far past its
// first block.
constexpr char kEcho[] = "445300ff012f0511223bbacf0f";

TEST(SignalWhileWriting, TheInterruptedSendComesOutBeforeTheBytesAfterIt) {
  const InstalledInterpreter i = InstallInterpreter("echo-blocked");
  WriteFile(i.folder / "x.hex", kEcho);
  const NumberFile lines = RandomNumberLines(size_t{1} << 20, 3);
  ProcessRequest request = Request(i);
  request.input = lines.text;
  request.stdoutKind = StdoutKind::kPipe;
  request.outputPipeBytes = 4096;
  LiveProcess p = StartProcess(request);
  std::string out;
  ASSERT_TRUE(ReadOutputUntil(p, 100'000, &out, kPatienceMs));
  EXPECT_TRUE(WaitFor(p, [&] { return RunState(p) == 'S'; }));
  ::kill(p.pid, SIGTERM);
  while (ReadOutputUntil(p, out.size() + 1, &out, kPatienceMs)) {
  }
  ::kill(p.pid, SIGKILL);  // no effect unless it hangs, which then shows
  const ProcessResult r = FinishProcess(p, out);
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_GT(r.inputOffset, 1L << 16);
  std::string written;
  EXPECT_TRUE(WrittenBefore(lines, r.inputOffset, &written)) << r.inputOffset;
  const std::string expected = kHeader + written;
  EXPECT_TRUE(r.out == expected) << r.out.size() << " bytes, not " << expected.size();
  EXPECT_TRUE(r.inputRest == lines.text.substr(static_cast<size_t>(r.inputOffset)));
  RemoveInterpreter(i);
}

}  // namespace
}  // namespace hexdelta
