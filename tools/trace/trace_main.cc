// hexdelta-trace: runs a program with the interpreter's engine and writes a
// line of state per step. The steps that get no line (before --from, after
// --to, all of them for --summary) run on the fast engine or the one --engine
// names.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/console_failure.h"
#include "cli/console_tool.h"
#include "driver/driver.h"
#include "ending/run_ending.h"
#include "native/engines.h"
#include "trace/source_lines.h"
#include "trace/summary.h"
#include "trace/tape_text.h"
#include "trace/trace.h"
#include "trace/trace_options.h"
#include "trace/trace_sink.h"

namespace {

using hexdelta::EmitTrace;
using hexdelta::FlushTrace;
using hexdelta::RunEnding;

constexpr char kTool[] = "hexdelta-trace";
// What one run needs, shared by RunSession and the functions that carry out its steps. The
// pointers are borrowed and must be set before the first step. `steps` and `stateKnown` are kept
// here because a ConsoleFailure thrown during the run skips the return values, and Trace still
// reports from them.
struct Session {
  const hexdelta::TraceRequest* request = nullptr;
  const hexdelta::ProgramCode* program = nullptr;
  hexdelta::Console* console = nullptr;
  hexdelta::MachineState machine;
  hexdelta::TraceSink& sink = hexdelta::ProcessTraceSink();
  hexdelta::SourceLines source;
  bool haveSource = false;
  std::vector<bool> isBreakpoint;  // by position; empty without breakpoints
  hexdelta::RunLimits fastLimits;  // breakpoints count from --from on
  hexdelta::EngineCache cache;  // the chosen engine's, for the steps not shown
  hexdelta::RunSummary summary;
  uint64_t steps = 0;  // completed, also when a read or write fails in a plain step
  bool halted = false;
  bool stateKnown = true;
};

bool IsBreakpoint(const Session& s, int64_t position) {
  return !s.isBreakpoint.empty() &&
         s.isBreakpoint[static_cast<size_t>(
             hexdelta::WrapPosition(position, s.program->codeLength))];
}

std::string SourceColumn(const Session& s, int64_t position) {
  if (!s.haveSource) return "";
  return "  " + hexdelta::DescribeSourceLine(s.source, position);
}

// Plain steps up to step `last` (UINT64_MAX: no end), each counted for
// --counts and, when `show`, given its line. Stops before a breakpoint.
void RunPlainSteps(Session& s, uint64_t last, bool show) {
  // RunTraced takes a number of steps, not a step number: with 10 done and `last` 25 it gets 15.
  // As 0 means no cap, `last` must be greater than `steps`, which RunSession sees to.
  const hexdelta::TracedRun run = hexdelta::RunTraced(
      s.machine, *s.program, *s.console, last == UINT64_MAX ? 0 : last - s.steps,
      [&](const hexdelta::TracedStep& step, const hexdelta::MachineState& after) {
        ++s.steps;
        if (s.request->counts) hexdelta::CountStep(step, after, &s.summary);
        if (show) {
          EmitTrace(s.sink, hexdelta::FormatTraceLine(s.steps, step.position, step.nibble,
                                                      step.opcode, after) +
                                hexdelta::FormatCells(after, s.request->cells) +
                                SourceColumn(s, step.position) + "\n");
          // The trace so far must be out before a read waits, or before a
          // missing line ends the run.
          if (after.position >= 0 && hexdelta::NextStepReads(after, *s.program)) {
            FlushTrace(s.sink);
          }
        }
        // A halted state has position -1, which must not be looked up as a breakpoint.
        if (after.position < 0) return true;  // halted
        // `steps` + 1 is the step about to run, so the run stops in front of the breakpoint and
        // not after it.
        return !s.sink.failed &&
               !(s.steps + 1 >= s.request->fromStep && IsBreakpoint(s, after.position));
      });
  // The other reasons to stop are not copied, as RunSession finds them again from the step count,
  // the sink and the position.
  s.halted = run.halted;
}

// Runs steps up to `last` in one call of the chosen engine. Nothing is observed on the way, so
// `steps` moves on only when the call returns.
void RunFastSteps(Session& s, uint64_t last) {
  FlushTrace(s.sink);  // the lines so far go out before the engine may wait for input
  s.fastLimits.maxSteps = last == UINT64_MAX ? 0 : last - s.steps;
  // Breakpoints apply to the whole call or not at all. That is enough because RunSession, when
  // there are breakpoints, ends a call at the step before --from.
  const bool breaks = s.steps + 1 >= s.request->fromStep;
  s.fastLimits.breakpoints = breaks ? s.request->breakpoints : std::vector<int64_t>();
  s.stateKnown = false;  // until the engine returns
  const hexdelta::RunResult result = hexdelta::RunEngine(
      s.request->engine, s.machine, *s.program, *s.console, s.fastLimits, &s.cache);
  s.stateKnown = true;
  s.steps += result.steps;
  s.halted = result.halted;
}

// Splits the run into stretches with and without lines until one of the endings holds. With --from
// 100 and --to 200, no limit and no breakpoints, steps 1 to 99 go to the fast engine, 100 to 200
// are plain steps with lines, and the rest runs fast without a cap. With --summary alone, one fast
// stretch covers the whole run.
RunEnding RunSession(Session& s) {
  const hexdelta::TraceRequest& r = *s.request;
  const uint64_t cap = r.maxSteps == 0 ? UINT64_MAX : r.maxSteps;
  const bool lines = !r.summary && !r.counts;
  for (;;) {
    // The order of these tests settles which ending is given when two meet. A program that halts
    // on its last permitted step has halted, and a limit reached at a breakpoint is reported as
    // the limit. The halt must also come before the breakpoint lookup, since the position is then
    // -1.
    if (s.halted) return RunEnding::kHalted;
    if (s.sink.failed) return RunEnding::kHalted;  // reported as the trace's failure
    if (s.steps == cap) return RunEnding::kStepCap;
    const uint64_t next = s.steps + 1;
    if (next >= r.fromStep && IsBreakpoint(s, s.machine.position)) {
      return RunEnding::kBreakpoint;
    }
    const bool show = lines && next >= r.fromStep && next <= r.toStep;
    uint64_t last = cap;
    if (show) {
      last = std::min(cap, r.toStep);
    } else if (next < r.fromStep && (lines || !r.breakpoints.empty())) {
      last = std::min(cap, r.fromStep - 1);  // where lines or breakpoints start
    }
    // --counts needs each step to be observed, so its steps are plain even though no lines are
    // written.
    if (show || r.counts) {
      RunPlainSteps(s, last, show);
    } else {
      RunFastSteps(s, last);
    }
  }
}

std::string BreakpointReport(const Session& s) {
  const hexdelta::MachineState& m = s.machine;
  // Wrapped so that the position lies within the program, as the source spans expect.
  const int64_t position = hexdelta::WrapPosition(m.position, s.program->codeLength);
  std::string text = "breakpoint: position " + std::to_string(position) +
                     ", before step " + std::to_string(s.steps + 1) +
                     SourceColumn(s, position) + "\n";
  text += "loop stack (" + std::to_string(m.loopStack.size()) + "):";
  for (const int64_t p : m.loopStack) {
    text.push_back(' ');
    text.append(std::to_string(p));
  }
  text += "\n";
  return text + hexdelta::FormatWholeTape(m);
}

// A program given as "-", or one whose comments serve as source lines, is read as text and decoded
// from memory. Otherwise the file is loaded directly and `text` is left untouched.
bool LoadProgram(const hexdelta::TraceRequest& request, hexdelta::ProgramCode* program,
                 std::string* text) {
  if (request.program != "-" && !request.source) {
    if (hexdelta::LoadSource(request.program, program)) return true;
    hexdelta::ReportError(kTool, "cannot load " + request.program);
    return false;
  }
  std::string err;
  if (!hexdelta::ReadInput(request.program, text, &err)) {
    hexdelta::ReportError(kTool, err);
    return false;
  }
  *program = hexdelta::LoadSourceFromMemory(*text);
  return true;
}

// The source a map names: as given, or beside the map when that fails; empty
// when neither can be read, and the lines then show only their numbers.
std::string MappedSource(const std::string& mapFile, const std::string& name) {
  std::string text;
  std::string err;
  if (name.empty() || name == "-") return text;  // a source read from a pipe is gone
  if (hexdelta::ReadInput(name, &text, &err) || name[0] == '/') return text;
  // A map "out/p.map" that names "lib.hda" leads to "out/lib.hda". A map path without a slash
  // offers no other directory to try.
  const size_t slash = mapFile.rfind('/');
  if (slash != std::string::npos) {
    hexdelta::ReadInput(mapFile.substr(0, slash + 1) + name, &text, &err);
  }
  return text;
}

// An unreadable or malformed map is an error, while a source that cannot be read only costs the
// texts.
bool LoadMap(const std::string& mapFile, hexdelta::SourceLines* lines) {
  std::string mapText;
  std::string err;
  if (!hexdelta::ReadInput(mapFile, &mapText, &err)) {
    hexdelta::ReportError(kTool, err);
    return false;
  }
  const std::string source = MappedSource(mapFile, hexdelta::SourceNameInMap(mapText));
  if (!hexdelta::SourceLinesFromMap(mapText, source, lines, &err)) {
    hexdelta::ReportError(kTool, mapFile + ": " + err);
    return false;
  }
  for (size_t i = 0; i < lines->included.size(); ++i) {
    hexdelta::SetIncludedText(lines, i, MappedSource(mapFile, lines->included[i]));
  }
  return true;
}

// The trace file is truncated before the run, so over a file that the run
// reads it would lose that file.
bool OutputSparesWhatTheRunReads(const hexdelta::TraceRequest& request) {
  if (request.traceFile.empty()) return true;
  const struct {
    bool named;
    const std::string& path;
    const char* what;
  } read[] = {{request.program != "-", request.program, "the program"},
              {!request.inputFile.empty(), request.inputFile, "the input"},
              {!request.mapFile.empty(), request.mapFile, "the map"}};
  for (const auto& file : read) {
    if (file.named && hexdelta::SameFile(request.traceFile, file.path)) {
      hexdelta::ReportError(kTool, "--output " + request.traceFile + " is " + file.what +
                                       ", which the trace would overwrite");
      return false;
    }
  }
  return true;
}

// Loads what the request names, runs the program and returns the exit status. The trace file is
// opened after the program, breakpoints, map and input have been accepted, so a mistake in one of
// those leaves an earlier trace file as it was.
int Trace(const hexdelta::TraceRequest& request, hexdelta::Console& console) {
  if (!OutputSparesWhatTheRunReads(request)) return hexdelta::kUsageStatus;
  hexdelta::ProgramCode program;
  std::string programText;
  if (!LoadProgram(request, &program, &programText)) return hexdelta::kLoadFailureStatus;
  Session s;
  hexdelta::PrepareCache(request.engine, &s.cache);
  s.request = &request;
  s.program = &program;
  s.console = &console;
  for (const int64_t p : request.breakpoints) {
    // Positions start at 0, so a program of 10 digits takes 0 to 9 and refuses 10. The test needs
    // the loaded length and so cannot come before LoadProgram.
    if (p >= program.codeLength) {
      hexdelta::ReportError(
          kTool,
          "--break " + std::to_string(p) +
              (program.codeLength == 0 ? ": the program has no digits"
                                       : ": the program's positions are 0 to " +
                                             std::to_string(program.codeLength - 1)));
      return hexdelta::kUsageStatus;
    }
    // The first breakpoint gives the vector its full size. Without breakpoints it stays empty,
    // which IsBreakpoint tests for.
    s.isBreakpoint.resize(static_cast<size_t>(program.codeLength), false);
    s.isBreakpoint[static_cast<size_t>(p)] = true;
  }
  if (request.source) {
    s.source = hexdelta::SourceLinesFromComments(programText);
    s.haveSource = true;
  } else if (!request.mapFile.empty()) {
    if (!LoadMap(request.mapFile, &s.source)) return hexdelta::kLoadFailureStatus;
    s.haveSource = true;
  }
  if (!request.inputFile.empty() &&
      !hexdelta::OpenProgramInput(kTool, request.inputFile, console)) {
    return hexdelta::kLoadFailureStatus;
  }
  int traceFd = 2;
  if (!request.traceFile.empty()) {
    traceFd =
        ::open(request.traceFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (traceFd < 0) {
      hexdelta::ReportError(
          kTool, "cannot create " + request.traceFile + ": " + std::strerror(errno));
      return hexdelta::kLoadFailureStatus;
    }
  }
  hexdelta::OpenTraceSink(console, traceFd, s.sink);
  hexdelta::CreateTape(s.machine);
  if (!request.summary && !request.counts) {
    EmitTrace(s.sink, hexdelta::TraceHeader() + hexdelta::CellsHeader(request.cells) +
                          (s.haveSource ? "  source" : "") + "\n");
  }
  RunEnding ending = RunEnding::kHalted;
  try {
    ending = RunSession(s);
    // Inside the try block, so that output failing only at this last flush still makes the ending
    // a failed write.
    hexdelta::FlushOutput(console);
  } catch (const hexdelta::ConsoleFailure& failure) {
    hexdelta::DiscardOutput(console);  // nothing more can go out
    ending = failure.readFailed ? RunEnding::kEndOfInput : RunEnding::kWriteFailed;
  }
  if (ending == RunEnding::kBreakpoint) EmitTrace(s.sink, BreakpointReport(s));
  if (request.counts) {
    s.summary.steps = s.steps;
    EmitTrace(s.sink, hexdelta::FormatSummary(s.summary, ending));
  } else if (request.summary) {
    EmitTrace(s.sink, hexdelta::FormatEndState(s.steps, s.stateKnown, ending, s.machine));
  }
  FlushTrace(s.sink);
  // Tested before the ending, because RunSession answers kHalted when the sink fails, and that
  // would otherwise pass for a normal halt.
  if (s.sink.failed) {
    hexdelta::ReportError(kTool, "cannot write the trace");
    return hexdelta::kLoadFailureStatus;
  }
  if (ending == RunEnding::kStepCap) {
    hexdelta::ReportError(kTool, "stopped after " + std::to_string(s.steps) +
                                     " steps (--max-steps): the program did not halt");
  } else if (ending == RunEnding::kEndOfInput || ending == RunEnding::kWriteFailed) {
    hexdelta::ReportError(kTool, hexdelta::DescribeEnding(ending));
  }
  return hexdelta::StatusOf(ending);
}

}  // namespace

int main(int argc, char** argv) {
  // The first function below fills this and the second reads it, so it lives here, where it
  // outlasts both.
  hexdelta::TraceRequest request;
  return hexdelta::RunConsoleTool(
      kTool, argc, argv,
      [&request](const std::vector<std::string>& args) {
        return hexdelta::ParseTraceArguments(args, &request);
      },
      [&request](hexdelta::Console& console) { return Trace(request, console); });
}
