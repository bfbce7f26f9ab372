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
#include <string>
#include <thread>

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

}  // namespace
}  // namespace hexdelta
