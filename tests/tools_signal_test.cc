// hexdelta-run and hexdelta-trace stopped by a terminating signal, as
// processes: each writes the output it holds, puts a file standard input back
// after the last line taken, and ends by the signal, as the interpreter does.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "scratch_folder.h"

namespace hexdelta {
namespace {

constexpr int kPatienceMs = 20000;  // a guard against a hang, not a measure

// The first line ends past the first 64 KiB block of input, so that where
// it ends is known only after a refill.
const std::string kLongLine = std::string(70000, ' ') + "12\n";
constexpr char kRest[] = "REST\n";
constexpr size_t kWrites = 3001;

// Reads the long line, writes 12 kWrites times, then loops for ever on two
// cells it already holds: the output stays with the engine or the console.
const std::string kReadWriteThenLoop =
    ", ." + std::to_string(kWrites) + " > + while < > end\n";

// The tool runs the program as it does in each way it can.
struct Mode {
  const char* name;
  const char* tool;
  std::vector<std::string> options;
};

const Mode kModes[] = {
    {"Run", HEXDELTA_RUN, {}},
    {"TraceSummary", HEXDELTA_TRACE, {"--summary"}},            // the fast engine
    {"TraceCounts", HEXDELTA_TRACE, {"--counts"}},              // the plain loop
    {"TraceLines", HEXDELTA_TRACE, {"--output", "/dev/null"}},  // and a line a step
};

void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }

struct SignalCase {
  const char* name;
  int signal;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

const SignalCase kSignals[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT},
                               {"SIGHUP", SIGHUP},   {"SIGQUIT", SIGQUIT},
                               {"SIGXCPU", SIGXCPU}, {"SIGXFSZ", SIGXFSZ}};

// Seconds of processor time the process has used.
double CpuSeconds(const LiveProcess& p) {
  const std::string path = "/proc/" + std::to_string(p.pid) + "/stat";
  FILE* stat = std::fopen(path.c_str(), "r");
  if (stat == nullptr) return 0;
  std::string line(1024, '\0');
  const size_t n = std::fread(line.data(), 1, line.size(), stat);
  std::fclose(stat);
  line.resize(n);
  // After "pid (name) ": state, then ten fields, then utime and stime.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  unsigned long user = 0;
  unsigned long system = 0;
  if (std::sscanf(line.c_str() + close + 2,
                  "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user,
                  &system) != 2) {
    return 0;
  }
  return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Waits until the process has spent a while in its endless part, which comes
// after a few milliseconds of reading and writing; false when it ends first.
bool WaitUntilLooping(const LiveProcess& p) {
  while (CpuSeconds(p) < 0.3) {
    if (RunState(p) == '?' || RunState(p) == 'Z') return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class ToolSignalled : public ScratchFolder,
                      public testing::WithParamInterface<std::tuple<Mode, SignalCase>> {
 protected:
  LiveProcess Start(const Mode& mode, const std::string& program,
                    const std::string& input, StdoutKind stdoutKind) {
    ProcessRequest request;
    request.executable = mode.tool;
    request.arguments = mode.options;
    request.arguments.push_back(program);
    request.input = input;
    request.stdoutKind = stdoutKind;
    request.workingDirectory = folder_.string();
    return StartProcess(request);
  }

  std::string Assembled(const std::string& source) {
    const ProcessResult r = Tool(HEXDELTA_ASM, {"-o", "p.hex", "-"}, source);
    EXPECT_EQ(r.status, 0) << r.err;
    return "p.hex";
  }
};

TEST_P(ToolSignalled, WritesWhatItHeldPutsInputBackAndEndsBySignal) {
  const auto& [mode, signal] = GetParam();
  LiveProcess p =
      Start(mode, Assembled(kReadWriteThenLoop), kLongLine + kRest, StdoutKind::kCapture);
  EXPECT_TRUE(WaitUntilLooping(p));
  ::kill(p.pid, signal.signal);
  const ProcessResult r = FinishProcess(p, std::string());
  EXPECT_EQ(r.signal, signal.signal);
  std::string expected;
  for (size_t k = 0; k < kWrites; ++k) expected += "12";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.inputOffset, static_cast<long>(kLongLine.size()));
  EXPECT_EQ(r.inputRest, kRest);
}

INSTANTIATE_TEST_SUITE_P(Each, ToolSignalled,
                         testing::Combine(testing::ValuesIn(kModes),
                                          testing::ValuesIn(kSignals)),
                         [](const auto& p) {
                           return std::string(std::get<0>(p.param).name) +
                                  std::get<1>(p.param).name;
                         });

class ToolStopped : public ToolSignalled {};

// ( exec 3<in.txt; timeout 1 hexdelta-run s.hex <&3; cat <&3 ): the program
// reads "5", writes "A" and the line's number, then runs for ever.
TEST_P(ToolStopped, LeavesTheRestForTheNextReader) {
  const Mode& mode = std::get<0>(GetParam());
  Put("s.hex", "2b2b2b24a61200ff012f013cacff00fed0fc4443b");
  LiveProcess p = Start(mode, "s.hex", std::string("5\n") + kRest, StdoutKind::kCapture);
  EXPECT_TRUE(WaitUntilLooping(p));
  ::kill(p.pid, SIGTERM);
  const ProcessResult r = FinishProcess(p, std::string());
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_EQ(r.out, "A5");
  EXPECT_EQ(r.inputOffset, 2);
  EXPECT_EQ(r.inputRest, kRest);
}

// The output goes to a pipe that the test stops reading, so the tool sleeps
// inside a write of unknown progress when the signal comes: every byte must
// come out once, in order, and the process must end.
TEST_P(ToolStopped, NoByteLostOrRepeatedWhileWriting) {
  const Mode& mode = std::get<0>(GetParam());
  // Reads 7 and adds 1, then each lap adds 2 and writes the cell, for ever.
  Put("count.hex", "4246bccdd2");
  LiveProcess p = Start(mode, "count.hex", std::string("7\n") + kRest, StdoutKind::kPipe);
  std::string out;
  ASSERT_TRUE(ReadOutputUntil(p, size_t{1} << 20, &out, kPatienceMs));
  while (RunState(p) != 'S') {
    ASSERT_NE(RunState(p), '?');
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(p.pid, SIGTERM);
  while (ReadOutputUntil(p, out.size() + 1, &out, kPatienceMs)) {
  }
  ::kill(p.pid, SIGKILL);  // no effect unless it hangs, which then shows
  const ProcessResult r = FinishProcess(p, out);
  EXPECT_EQ(r.signal, SIGTERM);
  std::string expected;
  for (int cell = 10; expected.size() < r.out.size(); cell = (cell + 2) % 256) {
    expected += std::to_string(cell);
  }
  expected.resize(r.out.size());
  EXPECT_TRUE(r.out == expected);
  EXPECT_EQ(r.inputRest, kRest);
}

INSTANTIATE_TEST_SUITE_P(EachMode, ToolStopped,
                         testing::Combine(testing::ValuesIn(kModes),
                                          testing::Values(kSignals[0])),
                         [](const auto& p) {
                           return std::string(std::get<0>(p.param).name);
                         });

// Waits until the process has slept in a system call for a while, as one
// blocked writing to a pipe that nobody reads does; false when it ends first.
bool WaitUntilBlocked(const LiveProcess& p) {
  for (int asleep = 0; asleep < 20;) {
    const char state = RunState(p);
    if (state == '?' || state == 'Z') return false;
    asleep = state == 'S' ? asleep + 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The tracer's lines wait in its buffer while the program's output blocks on
// a full pipe; the signal must send them too, each whole: one "." line for
// each 200 on standard output, the step that blocked being neither.
TEST_F(ToolSignalled, TheTraceKeepsALineForEveryStepBeforeTheSignal) {
  const Mode lines{"Lines", HEXDELTA_TRACE, {}};
  LiveProcess p = Start(lines, Assembled("+200 while . end\n"), "", StdoutKind::kPipe);
  std::string out;
  ASSERT_TRUE(ReadOutputUntil(p, size_t{1} << 16, &out, kPatienceMs));
  EXPECT_TRUE(WaitUntilBlocked(p));
  ::kill(p.pid, SIGTERM);
  while (ReadOutputUntil(p, out.size() + 1, &out, kPatienceMs)) {
  }
  ::kill(p.pid, SIGKILL);  // no effect unless it hangs, which then shows
  const ProcessResult r = FinishProcess(p, out);
  EXPECT_EQ(r.signal, SIGTERM);
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.back(), '\n');
  const std::vector<std::vector<std::string>> rows = Fields(r.err);
  ASSERT_GT(rows.size(), 2U);
  size_t writes = 0;
  for (size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), rows[0].size()) << "line " << i;
    ASSERT_EQ(rows[i][0], std::to_string(i));
    if (rows[i][4] == ".") ++writes;
  }
  std::string expected;
  for (size_t k = 0; k < writes; ++k) expected += "200";
  EXPECT_EQ(r.out.size(), expected.size());
  EXPECT_TRUE(r.out == expected);
}

}  // namespace
}  // namespace hexdelta
