// Hostile input, end to end: huge sources and lines, huge tape and loop
// stack, missing or broken standard streams, odd source files and too little
// memory. Each run must end exactly as the console and the driver say.
//
// Programs are written as the digits that make each wanted opcode: the
// opcode at a step is |digit - previous digit|, the first previous being 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e_fixture.h"
#include "process.h"

namespace hexdelta {
namespace {

constexpr char kReadErr[] = "Error reading from stream";
constexpr char kWriteErr[] = "Error writing to stream";
constexpr char kOutOfMemory[] = "hexdelta: out of memory\n";
constexpr int kOutOfMemoryStatus = 3;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
// The sanitizers run the same programs about ten times slower, so they get
// the same shapes at an eighth of the size.
constexpr int64_t kScale = kUnderAddressSanitizer ? 8 : 1;

std::string Repeat(const std::string& unit, int64_t times) {
  std::string text;
  text.reserve(unit.size() * static_cast<size_t>(times));
  for (int64_t i = 0; i < times; ++i) text += unit;
  return text;
}

// One run: what the program folder holds, how the process is started, and
// every byte it must give back.
struct HostileRun {
  std::string source;  // written to x.hex beside the interpreter
  std::string input;
  StdinKind stdinKind = StdinKind::kFile;
  StdoutKind stdoutKind = StdoutKind::kCapture;
  long memoryLimitBytes = 0;
  bool stderrIntoStdout = false;
  std::string out;
  std::string err;
  int status = 0;
  long inputOffset = -1;  // where a file stdin must be left; -1: not checked
};

struct HostileCase {
  const char* name;
  std::function<HostileRun()> make;  // built when run: the sizes are large
};

// 64 MiB of random bytes behind "f0", two halt marks: whatever the bytes
// hold, the run ends after two steps, so the load is what is tested.
HostileRun RandomSource() {
  HostileRun run;
  std::mt19937_64 random(20261220);
  run.source = "f0";
  const size_t size = (size_t{64} << 20) / static_cast<size_t>(kScale);
  run.source.reserve(size + 2);
  while (run.source.size() < size + 2) {
    const uint64_t bits = random();
    for (int i = 0; i < 8; ++i) run.source.push_back(static_cast<char>(bits >> (8 * i)));
  }
  run.input = "\n";
  run.out = Transcript("x.hex", "");
  return run;
}

// One line of 100 MiB, no line end anywhere, executed whole: "20" pairs are
// "+" steps on the cell at 36, then "5" and "0" write it twice and "f0" halts.
HostileRun OneHugeLine() {
  HostileRun run;
  const int64_t size = (int64_t{100} << 20) / kScale;
  const int64_t pairs = (size - 4) / 2;
  run.source = Repeat("20", pairs) + "50f0";
  const std::string cell = std::to_string(2 * pairs % 256);
  run.input = "\n";
  run.out = Transcript("x.hex", cell + cell);
  return run;
}

// Tens of millions of new cells at each end, each touched as the pointer
// reaches it, with the cell at 36 written before and read after each growth.
HostileRun TapeGrowsAtBothEnds() {
  HostileRun run;
  const int64_t n = int64_t{20'000'000} / kScale;  // even
  run.source = "2"                                 // +     cell 36 = 1
               + Repeat("3542", n / 2)             // (> +) x n: cells 37 .. 36+n = 1
               + "4"                               // +     cell 36+n = 2
               + "9"                               // .     "2"
               + Repeat("9", n)                    // < x n: back at 36
               + "4"                               // .     "1"
               + Repeat("4774", n / 2)             // (< -) x n: cells 35 .. 36-n = 255
               + "9"                               // .     "255"
               + Repeat("89", n / 2)               // > x n: back at 36
               + "4"                               // .     "1"
               + "20f0";                           // + + _ _
  run.input = "\n";
  run.out = Transcript("x.hex",
                       "2"
                       "1"
                       "255"
                       "1");
  return run;
}

// Millions of loop-stack entries: "[" on a non-zero cell pushes each time.
HostileRun DeepLoopStack() {
  HostileRun run;
  const int64_t pairs = int64_t{2'500'000} / kScale;
  run.source = "2"                    // +     cell 36 = 1
               + Repeat("92", pairs)  // [ x 2*pairs, each one pushed
               + "7"                  // .     "1"
               + "0f0";               // [ _ _
  run.input = "\n";
  run.out = Transcript("x.hex", "1");
  return run;
}

// A line of 100 MiB at ",": 99...9 is 255 modulo 256 (10^8 is a multiple of
// 256, so the last eight digits decide), and the lines after it stay in
// place for the next read and for whoever reads the input next.
HostileRun HugeInputLine() {
  HostileRun run;
  run.source =
      "4"     // ,  the huge line
      "9"     // .  "255"
      "d"     // ,  "7"
      "8"     // .  "7"
      "f0f";  // [ _ _
  const int64_t digits = (int64_t{100} << 20) / kScale;
  run.input = std::string(static_cast<size_t>(digits), '9') + "\n7\n\nleft for later\n";
  run.out = Transcript("x.hex", "2557");
  run.inputOffset =
      static_cast<long>(run.input.size() - std::string("left for later\n").size());
  return run;
}

HostileRun BothStreamsClosed() {
  HostileRun run;
  run.source = "2050f0";
  run.stdinKind = StdinKind::kClosed;
  run.stdoutKind = StdoutKind::kClosed;
  run.err = kWriteErr;
  run.status = 255;
  return run;
}

// The run's own output is more than the output buffer holds, but the first
// line already fails.
HostileRun OutputToDevFull() {
  HostileRun run;
  run.source = Repeat("50", 50'000) + "f0";
  run.input = "\n";
  run.stdoutKind = StdoutKind::kDevFull;
  run.err = kWriteErr;
  run.status = 255;
  return run;
}

HostileRun InputClosedAtRead() {
  HostileRun run;
  run.source =
      "2"
      "7"
      "b"
      "f0f";  // + . , [ _ _
  run.stdinKind = StdinKind::kClosed;
  run.out = "Executing x.hex\r\n\r\n1";
  run.err = kReadErr;
  run.status = 255;
  return run;
}

// Under a memory limit, one of two cycles closed by "{" grows the tape or
// the loop stack until memory runs out; the prefix writes output that is
// still buffered then, and must come out before the message.
HostileRun UnderMemoryLimit(const std::string& source, const std::string& written) {
  HostileRun run;
  run.source = source;
  run.input = "\n";
  run.memoryLimitBytes = long{128} << 20;
  run.stderrIntoStdout = true;
  run.out = "Executing x.hex\r\n\r\n" + written + kOutOfMemory;
  run.status = kOutOfMemoryStatus;
  return run;
}

// "279" is + . + and writes "1"; "b986532d" is + + > + > + > and "{" back
// to its start, so every lap touches three new cells to the right.
HostileRun TapeOutgrowsMemory() { return UnderMemoryLimit("279b986532d", "1"); }

// "272" is + . . and writes "11"; "07e18f2d" is seven "[" and "{" back to
// its start, so every lap pushes seven entries. On the first lap its first
// digit follows the prefix and is a "+", leaving the cell at 2.
HostileRun LoopStackOutgrowsMemory() { return UnderMemoryLimit("27207e18f2d", "11"); }

std::vector<HostileCase> Cases() {
  return {
      {"RandomSource64MiB", RandomSource},
      {"OneLine100MiB", OneHugeLine},
      {"TapeGrowsAtBothEnds", TapeGrowsAtBothEnds},
      {"MillionsOfLoopStackEntries", DeepLoopStack},
      {"InputLine100MiB", HugeInputLine},
      {"StdinAndStdoutClosed", BothStreamsClosed},
      {"StdoutToDevFull", OutputToDevFull},
      {"StdinClosedAtRead", InputClosedAtRead},
      {"TapeOutgrowsMemory", TapeOutgrowsMemory},
      {"LoopStackOutgrowsMemory", LoopStackOutgrowsMemory},
  };
}

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class Hostile : public testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, EndsExactlyAsDescribed) {
  const HostileRun run = GetParam().make();
  if (run.memoryLimitBytes != 0 && kUnderAddressSanitizer) {
    // The sanitizer's shadow memory alone is far beyond any address-space limit.
    GTEST_SKIP() << "a memory limit cannot be set under AddressSanitizer";
  }
  const InstalledInterpreter i = InstallInterpreter(GetParam().name);
  WriteFile(i.folder / "x.hex", run.source);
  ProcessRequest request;
  request.executable = i.executable.string();
  request.arguments = {"x.hex"};
  request.workingDirectory = i.elsewhere.string();
  request.input = run.input;
  request.stdinKind = run.stdinKind;
  request.stdoutKind = run.stdoutKind;
  request.memoryLimitBytes = run.memoryLimitBytes;
  request.stderrIntoStdout = run.stderrIntoStdout;
  const ProcessResult r = RunProcess(request);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, run.status);
  if (run.stdoutKind == StdoutKind::kCapture) {
    EXPECT_EQ(r.out.size(), run.out.size());
    EXPECT_EQ(r.out, run.out);
  }
  EXPECT_EQ(r.err, run.err);
  if (run.inputOffset >= 0) {
    EXPECT_EQ(r.inputOffset, run.inputOffset);
  }
  RemoveInterpreter(i);
}

INSTANTIATE_TEST_SUITE_P(Table, Hostile, testing::ValuesIn(Cases()),
                         [](const auto& param) { return std::string(param.param.name); });

// A FIFO as the source: its size is 0 when opened, and everything written to
// it counts. The program stands after 1 MiB of blanks, well past what the
// pipe holds at once.
TEST(HostileSourcePath, FifoIsReadToItsEnd) {
  const InstalledInterpreter i = InstallInterpreter("fifo");
  const std::string fifo = (i.folder / "x.hex").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string source = std::string(size_t{1} << 20, ' ') + "2050f0";
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    for (size_t done = 0; done < source.size();) {
      const ssize_t n = ::write(fd, source.data() + done, source.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fd);
  });
  ProcessRequest request;
  request.executable = i.executable.string();
  request.arguments = {"x.hex"};
  request.workingDirectory = i.elsewhere.string();
  request.input = "\n";
  const ProcessResult r = RunProcess(request);
  // Should the interpreter never have opened the FIFO, this lets the writer go.
  const int unblock = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  writer.join();
  if (unblock >= 0) ::close(unblock);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Transcript("x.hex", "22"));
  EXPECT_EQ(r.err, "");
  RemoveInterpreter(i);
}

// A sparse source: "/", a hole of 512 MiB, then "/2050f0". The hole reads as
// NUL bytes inside a comment, so the program is six digits, and it loads
// under an address-space limit of half the file's size.
TEST(HostileSourcePath, SparseSourceLoadsInMemoryOfItsDigits) {
  if (kUnderAddressSanitizer) {
    GTEST_SKIP() << "a memory limit cannot be set under AddressSanitizer";
  }
  const InstalledInterpreter i = InstallInterpreter("sparse");
  const std::string path = (i.folder / "x.hex").string();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  const off_t hole = off_t{512} << 20;
  ASSERT_EQ(::write(fd, "/", 1), 1);
  ASSERT_EQ(::lseek(fd, hole, SEEK_CUR), 1 + hole);
  ASSERT_EQ(::write(fd, "/2050f0", 7), 7);
  ::close(fd);
  ProcessRequest request;
  request.executable = i.executable.string();
  request.arguments = {"x.hex"};
  request.workingDirectory = i.elsewhere.string();
  request.input = "\n";
  request.memoryLimitBytes = long{256} << 20;
  const ProcessResult r = RunProcess(request);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Transcript("x.hex", "22"));
  EXPECT_EQ(r.err, "");
  RemoveInterpreter(i);
}

// A file under /proc also reports size 0. /proc/self/cmdline holds the
// process's own arguments, NUL-separated: "./hexdelta" opens a comment at
// its "/", the path (written with "\", which the loader takes as "/") stays
// inside it, and the third argument closes it before "2050f0".
TEST(HostileSourcePath, ProcFileLoadsWhatItReads) {
  const InstalledInterpreter i = InstallInterpreter("proc");
  ProcessRequest request;
  request.executable = "./hexdelta";
  request.arguments = {"\\proc\\self\\cmdline", "/2050f0"};
  request.workingDirectory = i.folder.string();
  request.input = "\n";
  const ProcessResult r = RunProcess(request);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Transcript("\\proc\\self\\cmdline", "22"));
  EXPECT_EQ(r.err, "");
  RemoveInterpreter(i);
}

}  // namespace
}  // namespace hexdelta
