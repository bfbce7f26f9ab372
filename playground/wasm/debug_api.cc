// The playground's debugger: one session of the debug core per module
// instance, kept between the worker's calls, so that a person can step, run
// to a breakpoint, go back and look at the tape for as long as they like.
// Steps go through the reference loop, runs through the fast engine, and
// going back replays from the core's checkpoints.
#include <emscripten/emscripten.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/write_all.h"
#include "core/machine.h"
#include "core/tape_view.h"
#include "debug/session.h"
#include "driver/driver.h"
#include "instance_files.h"
#include "run_status.h"

namespace {

using hexdelta::RunStatus;
using hexdelta::WriteAll;

// Cells a command keeps from before it, to mark the ones it changed: the
// whole tape for a run, which may move the pointer anywhere, up to this many
// around the pointer on a larger one.
constexpr int64_t kMaxKeptCells = int64_t{1} << 24;
// Cells a snapshot shows at most, around the pointer.
constexpr int32_t kMaxShownCells = 4096;
// Loop stack entries a snapshot lists, the innermost first.
constexpr size_t kShownLoops = 16;

struct Session {
  hexdelta::DebugSession debug;
  int inputFd = -1;
  int outputFd = -1;
  int errorFd = -1;
  std::vector<uint32_t> digitOffsets;  // source byte of each position
  uint64_t commandStart = 0;           // the step a command began at
  int64_t lastPosition = -1;  // of the last step, when a single step took it
  // The tape as the command found it: the cells from beforeStart on, and
  // the addresses held then (a cell not held was 0).
  int64_t beforeStart = 0;
  std::vector<hexdelta::Cell> before;
  int64_t heldLow = 0;
  int64_t heldEnd = 0;
  std::string snapshot;
};

Session session;

// Read by JavaScript after a console failure has ended the instance: the
// steps completed before the failing step.
double completedSteps = 0;

RunStatus Open() {
  if (::access(hexdelta::kSourcePath, R_OK) != 0) return RunStatus::kSourceUnreadable;
  const std::string bytes = hexdelta::ReadWholeFile(hexdelta::kSourcePath);
  // Byte by byte through the loader, so that each digit's place in the source
  // is known without a second reading of the source rules.
  hexdelta::SourceDecoder decoder;
  std::vector<hexdelta::Nibble> digits;
  for (size_t i = 0; i < bytes.size(); ++i) {
    hexdelta::DecodeSourceBytes(decoder, reinterpret_cast<const uint8_t*>(&bytes[i]), 1,
                                &digits);
    session.digitOffsets.resize(digits.size(), static_cast<uint32_t>(i));
  }
  hexdelta::ProgramCode program;
  hexdelta::FinishProgram(std::move(digits), &program);
  session.inputFd = ::open(hexdelta::kInputPath, O_RDONLY);
  session.outputFd = ::open(hexdelta::kOutputDevice, O_WRONLY);
  session.errorFd = ::open(hexdelta::kErrorDevice, O_WRONLY);
  hexdelta::DebugSession& d = session.debug;
  d.io.liveInput = [](std::string* more) {
    char block[1 << 16];
    const ssize_t n = ::read(session.inputFd, block, sizeof block);
    if (n > 0) more->append(block, static_cast<size_t>(n));
  };
  d.io.sink = [](const uint8_t* out, size_t size) {
    return WriteAll(session.outputFd, out, size);
  };
  hexdelta::StartSession(d, std::move(program), hexdelta::SessionOptions{});
  return d.halted ? RunStatus::kHalted : RunStatus::kStepped;
}

// `reach`: the steps the command may take, or 0 for a run. A step moves the
// pointer one cell at most, so steps keep only the cells they can show.
void Begin(uint64_t reach) {
  session.commandStart = session.debug.steps;
  const hexdelta::MachineState& m = session.debug.machine;
  session.before.clear();
  const hexdelta::TapeView tape = hexdelta::ViewTape(m);
  session.heldLow = tape.first;
  session.heldEnd = tape.end;
  int64_t kept = kMaxKeptCells;
  if (reach != 0 && reach < static_cast<uint64_t>(kMaxKeptCells)) {
    kept = std::min(kept, 2 * (static_cast<int64_t>(reach) + kMaxShownCells / 2) + 1);
  }
  int64_t first = session.heldLow;
  int64_t end = session.heldEnd;
  if (end - first > kept) {
    first = std::clamp(m.dataPointer - kept / 2, first, end - kept);
    end = first + kept;
  }
  session.beforeStart = first;
  try {
    session.before.assign(tape.cells + (first - tape.first), tape.cells + (end - tape.first));
  } catch (const std::bad_alloc&) {
    // With no copy no cell is said to have changed.
    session.before.clear();
    session.heldLow = INT64_MIN;
    session.heldEnd = INT64_MAX;
  }
}

// Whether the command changed the cell; false where it cannot be known.
bool Changed(int64_t address) {
  const hexdelta::Cell now = hexdelta::PeekCell(session.debug.machine, address);
  const int64_t kept = address - session.beforeStart;
  if (kept >= 0 && kept < static_cast<int64_t>(session.before.size())) {
    return now != session.before[static_cast<size_t>(kept)];
  }
  const bool held = address >= session.heldLow && address < session.heldEnd;
  return !held && now != 0;
}

// The input ended at a read: the interpreter's failure, as the console makes
// it, which ends the instance.
[[noreturn]] void FailAtRead() {
  completedSteps = static_cast<double>(session.debug.steps);
  WriteAll(session.errorFd, hexdelta::kReadFailureMessage,
           std::strlen(hexdelta::kReadFailureMessage));
  ::_exit(hexdelta::kConsoleFailureStatus);
}

RunStatus StatusOf(const hexdelta::Stop& stop, RunStatus done) {
  switch (stop.reason) {
    case hexdelta::StopReason::kHalted:
      return RunStatus::kHalted;
    case hexdelta::StopReason::kBreakpoint:
    case hexdelta::StopReason::kWatch:
      return RunStatus::kBreakpoint;
    case hexdelta::StopReason::kPaused:
      return RunStatus::kRunning;
    case hexdelta::StopReason::kEndOfInput:
      FailAtRead();
    case hexdelta::StopReason::kStartOfRun:
      return RunStatus::kStartOfRun;
    case hexdelta::StopReason::kSteps:
    case hexdelta::StopReason::kLoopLeft:
      break;
  }
  return done;
}

// Steps go on through breakpoints: a Step is that many steps.
RunStatus StepReference(uint64_t count) {
  hexdelta::DebugSession& d = session.debug;
  if (d.halted) return RunStatus::kHalted;
  session.lastPosition = count == 1 ? hexdelta::NextPosition(d) : -1;
  std::vector<hexdelta::Breakpoint> breakpoints = std::move(d.breakpoints);
  d.breakpoints.clear();
  const hexdelta::Stop stop = hexdelta::StepForward(d, count);
  d.breakpoints = std::move(breakpoints);
  return StatusOf(stop, RunStatus::kStepped);
}

// Runs for about `millis`, then gives way, so that a Pause is answered soon.
RunStatus RunSlice(uint64_t maxSteps, double millis) {
  hexdelta::DebugSession& d = session.debug;
  if (d.halted) return RunStatus::kHalted;
  const uint64_t done = d.steps - session.commandStart;
  if (maxSteps != 0 && done >= maxSteps) return RunStatus::kStepLimit;
  const double deadline = emscripten_get_now() + millis;
  d.pauseRequested = [deadline] { return emscripten_get_now() >= deadline; };
  const hexdelta::Stop stop = maxSteps != 0 ? hexdelta::StepForward(d, maxSteps - done)
                                            : hexdelta::Continue(d, 1);
  d.pauseRequested = nullptr;
  session.lastPosition = -1;
  return StatusOf(stop, RunStatus::kStepLimit);
}

RunStatus StepBack(uint64_t count) {
  session.lastPosition = -1;
  if (session.debug.steps == 0) return RunStatus::kStartOfRun;
  return StatusOf(hexdelta::ReverseStep(session.debug, count), RunStatus::kStepped);
}

RunStatus ReverseContinue() {
  session.lastPosition = -1;
  if (session.debug.steps == 0) return RunStatus::kStartOfRun;
  return StatusOf(hexdelta::ReverseContinue(session.debug), RunStatus::kStepped);
}

void AppendNumber(std::string& out, const char* name, int64_t value) {
  out += '"';
  out += name;
  out += "\":";
  out += std::to_string(value);
  out += ',';
}

// The state as JSON, with `cells` cells of the tape around the pointer.
void BuildSnapshot(int32_t cells) {
  const hexdelta::DebugSession& d = session.debug;
  const hexdelta::MachineState& m = d.machine;
  std::string& out = session.snapshot;
  out = "{";
  AppendNumber(out, "steps", static_cast<int64_t>(d.steps));
  AppendNumber(out, "halted", d.halted ? 1 : 0);
  AppendNumber(out, "position", hexdelta::NextPosition(d));
  AppendNumber(out, "lastPosition", session.lastPosition);
  AppendNumber(out, "dataPointer", m.dataPointer);
  AppendNumber(out, "direction", m.direction);
  AppendNumber(out, "skipDepth", m.skipDepth);
  AppendNumber(out, "haltCount", m.haltCount);
  AppendNumber(out, "loopDepth", static_cast<int64_t>(m.loopStack.size()));
  out += "\"loops\":[";
  const size_t shown = std::min(m.loopStack.size(), kShownLoops);
  for (size_t i = 0; i < shown; ++i) {
    if (i > 0) out += ',';
    out += std::to_string(m.loopStack[m.loopStack.size() - 1 - i]);
  }
  const int64_t first = m.dataPointer - cells / 2;
  out += "],";
  AppendNumber(out, "firstCell", first);
  out += "\"cells\":[";
  for (int32_t i = 0; i < cells; ++i) {
    if (i > 0) out += ',';
    out += std::to_string(hexdelta::PeekCell(m, first + i));
  }
  out += "],\"changed\":[";
  bool any = false;
  for (int32_t i = 0; i < cells; ++i) {
    if (!Changed(first + i)) continue;
    if (any) out += ',';
    out += std::to_string(first + i);
    any = true;
  }
  out += "]}";
}

// A run out of memory ends the session, as it ends the interpreter.
template <typename Call>
int32_t Guarded(Call call) {
  try {
    return static_cast<int32_t>(call());
  } catch (const std::bad_alloc&) {
    hexdelta::FlushOutput(session.debug.console);
    WriteAll(session.errorFd, hexdelta::kOutOfMemory,
             std::strlen(hexdelta::kOutOfMemory));
    return static_cast<int32_t>(RunStatus::kOutOfMemory);
  }
}

}  // namespace

extern "C" {

// Loads /run/source.hex and starts the machine with /run/input as its input.
EMSCRIPTEN_KEEPALIVE int32_t hexdelta_debug_open() { return Guarded(Open); }

EMSCRIPTEN_KEEPALIVE double* hexdelta_debug_completed_steps() { return &completedSteps; }

EMSCRIPTEN_KEEPALIVE int32_t hexdelta_debug_digit_count() {
  return static_cast<int32_t>(session.digitOffsets.size());
}

// The source byte offset of each digit, digit_count of them.
EMSCRIPTEN_KEEPALIVE const uint32_t* hexdelta_debug_digit_offsets() {
  return session.digitOffsets.data();
}

EMSCRIPTEN_KEEPALIVE void hexdelta_debug_clear_breakpoints() {
  hexdelta::DeleteAllStopPoints(session.debug);
}

// Positions outside the program are ignored.
EMSCRIPTEN_KEEPALIVE void hexdelta_debug_add_breakpoint(double position) {
  if (!(position >= 0 && position < static_cast<double>(session.debug.program.codeLength)))
    return;
  hexdelta::AddBreakpoint(session.debug, static_cast<int64_t>(position), std::nullopt);
}

// Starts a command of up to `reach` steps (0: a run): its step count, and
// the cells it will be said to change.
EMSCRIPTEN_KEEPALIVE void hexdelta_debug_begin(double reach) {
  Begin(static_cast<uint64_t>(reach));
}

// Takes up to `count` steps with the reference loop.
EMSCRIPTEN_KEEPALIVE int32_t hexdelta_debug_step(double count) {
  return Guarded([count] { return StepReference(static_cast<uint64_t>(count)); });
}

// Runs with the engine for about `millis`, until a breakpoint, the end, or
// `maxSteps` steps of the command (0: no limit). "running" asks for another
// call.
EMSCRIPTEN_KEEPALIVE int32_t hexdelta_debug_run(double maxSteps, double millis) {
  return Guarded(
      [maxSteps, millis] { return RunSlice(static_cast<uint64_t>(maxSteps), millis); });
}

// Goes back `count` steps, to the start at most, replaying from the latest
// checkpoint before them.
EMSCRIPTEN_KEEPALIVE int32_t hexdelta_debug_back(double count) {
  return Guarded([count] { return StepBack(static_cast<uint64_t>(count)); });
}

// Goes back to the latest earlier stop at a breakpoint, or to the start.
EMSCRIPTEN_KEEPALIVE int32_t hexdelta_debug_reverse_continue() {
  return Guarded(ReverseContinue);
}

// The state as JSON, with `cells` cells of the tape around the pointer.
EMSCRIPTEN_KEEPALIVE const char* hexdelta_debug_snapshot(int32_t cells) {
  BuildSnapshot(std::clamp(cells, 0, kMaxShownCells));
  return session.snapshot.c_str();
}

}  // extern "C"
