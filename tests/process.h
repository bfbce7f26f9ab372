// Runs an executable as a real process with chosen stdin bytes, and takes
// its stdout and stderr bytes and exit status.
#ifndef HEXDELTA_TESTS_PROCESS_H_
#define HEXDELTA_TESTS_PROCESS_H_

#include <string>
#include <vector>

namespace hexdelta {

enum class StdinKind { kFile, kPipe, kClosed };
enum class StdoutKind { kCapture, kDevFull, kClosed, kReaderGone };

struct ProcessRequest {
  std::string executable;
  std::vector<std::string> arguments;  // after argv[0]
  std::string workingDirectory;        // empty: the test's own
  std::string input;
  StdinKind stdinKind = StdinKind::kFile;
  StdoutKind stdoutKind = StdoutKind::kCapture;
  long memoryLimitBytes = 0;     // RLIMIT_AS when non-zero
  unsigned unprivilegedUid = 0;  // when non-zero and running as root, run as this user
  bool stderrIntoStdout =
      false;  // 2>&1 onto the captured stdout, to see the order of both
};

struct ProcessResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when killed by a signal
  int signal = 0;
  long inputOffset = -1;  // where a file stdin was left
};

ProcessResult RunProcess(const ProcessRequest& request);

}  // namespace hexdelta

#endif  // HEXDELTA_TESTS_PROCESS_H_
