// Runs an executable as a real process with chosen stdin bytes, and takes
// its stdout and stderr bytes and exit status.
#ifndef HEXDELTA_TESTS_PROCESS_H_
#define HEXDELTA_TESTS_PROCESS_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace hexdelta {

// kSocket and kTerminal are for StartProcess, whose test talks through them.
enum class StdinKind { kFile, kPipe, kClosed, kSocket, kTerminal };
// kInputFile: the very open file of a kFile stdin, as `<>file >&0` gives it;
// kInputFileAgain: the same file opened anew, with its own offset, as
// `<file 1<>file` gives it. kPipe: a pipe the test reads (StartProcess only).
enum class StdoutKind {
  kCapture,
  kDevFull,
  kClosed,
  kReaderGone,
  kInputFile,
  kInputFileAgain,
  kPipe
};

struct ProcessRequest {
  std::string executable;
  std::vector<std::string> arguments;  // after argv[0]
  std::string workingDirectory;        // empty: the test's own
  std::string input;
  StdinKind stdinKind = StdinKind::kFile;
  StdoutKind stdoutKind = StdoutKind::kCapture;
  long memoryLimitBytes = 0;     // RLIMIT_AS when non-zero
  long fileSizeLimitBytes = 0;   // RLIMIT_FSIZE when non-zero
  unsigned unprivilegedUid = 0;  // when non-zero and running as root, run as this user
  bool stderrIntoStdout =
      false;  // 2>&1 onto the captured stdout, to see the order of both
  // kPipe: the pipe's capacity when non-zero, so that a write the test does
  // not read blocks part way through.
  int outputPipeBytes = 0;
};

struct ProcessResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when killed by a signal
  int signal = 0;
  long inputOffset = -1;  // where a file stdin was left
  std::string inputFile;  // a file stdin's bytes at the end
  std::string inputRest;  // what a next reader of a file stdin finds
};

ProcessResult RunProcess(const ProcessRequest& request);

// A process that runs while the test talks to it or signals it.
struct LiveProcess {
  pid_t pid = -1;
  int input = -1;      // the test's end of a pipe, socket or terminal stdin
  int inputFile = -1;  // a file stdin, shared with the process
  int output = -1;     // the test's end of a kPipe stdout
  int outputFile = -1;
  int errorFile = -1;
};

// pid stays -1 when the stdin asked for cannot be made (no terminals here).
LiveProcess StartProcess(const ProcessRequest& request);
// Appends what stdout gives to `out` until it holds `size` bytes. False when
// stdout ends first, or nothing comes for `patienceMs` (a guard against a
// hang, not a measure of speed).
bool ReadOutputUntil(LiveProcess& p, size_t size, std::string* out, int patienceMs);
// The process's resident memory in bytes, 0 once it is gone.
long ResidentBytes(const LiveProcess& p);
// Its state as /proc shows it: 'R' running, 'S' asleep in a system call...
char RunState(const LiveProcess& p);
// The processor time it has used so far, user and system; 0 once it is gone.
long CpuMilliseconds(const LiveProcess& p);
// Reads stdout to its end, waits for the process to end by itself, closes
// the test's end of stdin and collects what RunProcess gives.
ProcessResult FinishProcess(LiveProcess& p, std::string out);

}  // namespace hexdelta

#endif  // HEXDELTA_TESTS_PROCESS_H_
