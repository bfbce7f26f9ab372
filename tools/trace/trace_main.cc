// hexdelta-trace: runs a program with the interpreter's engine and writes a
// line of state per step.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "driver/driver.h"
#include "trace/summary.h"
#include "trace/trace.h"

namespace {

constexpr char kTool[] = "hexdelta-trace";
constexpr int kStepCapStatus = 4;
constexpr int kOutOfMemoryStatus = 3;
constexpr size_t kTraceBuffer = size_t{1} << 16;

constexpr char kUsage[] =
    "Usage: hexdelta-trace [--max-steps N] [--output FILE] [--summary] PROGRAM\n"
    "Runs a hexdelta program as the interpreter does, without its announcement\n"
    "and closing prompt, and writes one line per step to standard error: step,\n"
    "position, nibble, opcode, symbol, data pointer, cell, direction, skip\n"
    "depth, halt count and loop stack depth, the state being the one after the\n"
    "step. The program's own output goes to standard output.\n"
    "\n"
    "  --max-steps N   stop after N steps (exit status 4)\n"
    "  --output FILE   write the trace to FILE instead of standard error\n"
    "  --summary       write only the totals\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n";

struct Request {
  std::string program;
  std::string traceFile;
  uint64_t maxSteps = 0;
  bool summary = false;
};

struct TraceSink {
  int fd = 2;
  std::string pending;
  bool failed = false;
};

void Flush(TraceSink& sink) {
  size_t done = 0;
  while (!sink.failed && done < sink.pending.size()) {
    const ssize_t n =
        ::write(sink.fd, sink.pending.data() + done, sink.pending.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      sink.failed = true;
      break;
    }
    done += static_cast<size_t>(n);
  }
  sink.pending.clear();
}

void Emit(TraceSink& sink, const std::string& text) {
  sink.pending += text;
  if (sink.pending.size() >= kTraceBuffer) Flush(sink);
}

int UsageError(const std::string& message) {
  hexdelta::ReportError(kTool, message);
  std::cerr << "Try 'hexdelta-trace --help'.\n";
  return hexdelta::kUsageStatus;
}

bool ParseCount(const std::string& text, uint64_t* value) {
  if (text.empty() || text.size() > 19) return false;
  uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  *value = v;
  return v > 0;
}

int Trace(const Request& request, hexdelta::Console& console) {
  hexdelta::SourceDecoder decoder;
  hexdelta::ProgramCode program;
  if (!hexdelta::LoadSource(request.program, decoder, &program)) {
    hexdelta::ReportError(kTool, "cannot load " + request.program);
    return 1;
  }
  TraceSink sink;
  if (!request.traceFile.empty()) {
    sink.fd =
        ::open(request.traceFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (sink.fd < 0) {
      hexdelta::ReportError(
          kTool, "cannot create " + request.traceFile + ": " + std::strerror(errno));
      return 1;
    }
  }
  hexdelta::MachineState machine;
  hexdelta::CreateTape(machine);
  hexdelta::RunSummary summary;
  if (!request.summary) {
    Emit(sink, hexdelta::TraceHeader() + "\n");
    Flush(sink);  // the first instruction may read
  }
  const hexdelta::TracedRun run = hexdelta::RunTraced(
      machine, program, console, request.maxSteps,
      [&](const hexdelta::TracedStep& step, const hexdelta::MachineState& after) {
        hexdelta::CountStep(step, after, &summary);
        if (!request.summary) {
          Emit(sink, hexdelta::FormatTraceLine(step.step, step.position, step.nibble,
                                               step.opcode, after) +
                         "\n");
          // The trace so far must be out before a read waits, or before a
          // missing line ends the process.
          if (after.position >= 0 && hexdelta::NextStepReads(after, program)) Flush(sink);
        }
        return !sink.failed;
      });
  if (request.summary) Emit(sink, hexdelta::FormatSummary(summary, run));
  Flush(sink);
  hexdelta::FlushOutput(console);
  if (sink.failed) {
    hexdelta::ReportError(kTool, "cannot write the trace");
    return 1;
  }
  if (run.capped) {
    hexdelta::ReportError(kTool, "stopped after " + std::to_string(run.steps) +
                                     " steps (--max-steps): the program did not halt");
    return kStepCapStatus;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that has gone away is a failed write, not a reason to die.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  Request request;
  bool haveProgram = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--version") {
      std::cout << hexdelta::VersionLine(kTool) << '\n';
      return 0;
    }
    if (arg == "--max-steps") {
      if (i + 1 == args.size() || !ParseCount(args[i + 1], &request.maxSteps)) {
        return UsageError("--max-steps needs a whole number above 0");
      }
      ++i;
    } else if (arg == "--output") {
      if (i + 1 == args.size() || args[i + 1].empty())
        return UsageError("--output needs a file name");
      request.traceFile = args[++i];
    } else if (arg == "--summary") {
      request.summary = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option '" + arg + "'");
    } else if (haveProgram) {
      return UsageError("only one program, please");
    } else {
      request.program = arg;
      haveProgram = true;
    }
  }
  if (!haveProgram) return UsageError("no program file");
  hexdelta::Console& console = hexdelta::ProcessConsole();
  int status = 0;
  try {
    status = Trace(request, console);
  } catch (const std::bad_alloc&) {
    hexdelta::FlushOutput(console);
    hexdelta::ReportError(kTool, "out of memory");
    status = kOutOfMemoryStatus;
  }
  hexdelta::EndProcess(console, status);
}
