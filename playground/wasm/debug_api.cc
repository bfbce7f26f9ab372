// The playground's debugger: one session per module instance, its machine
// kept in the instance between the worker's calls, so that a person can
// step, run to a breakpoint and look at the tape for as long as they like.
// Steps go through the reference loop, runs through the fast engine.
#include <emscripten/emscripten.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/machine.h"
#include "core/tape_view.h"
#include "driver/driver.h"
#include "instance_files.h"
#include "run_status.h"

namespace {

using hexdelta::RunStatus;

// Cells a command keeps from before it, to mark the ones it changed: the
// whole tape for a run, which may move the pointer anywhere, up to this many
// around the pointer on a larger one.
constexpr int64_t kMaxKeptCells = int64_t{1} << 24;
// Cells a snapshot shows at most, around the pointer.
constexpr int32_t kMaxShownCells = 4096;
// Loop stack entries a snapshot lists, the innermost first.
constexpr size_t kShownLoops = 16;
constexpr uint64_t kFirstChunkSteps = uint64_t{1} << 12;
constexpr uint64_t kMaxChunkSteps = uint64_t{1} << 26;

struct Session {
  hexdelta::ProgramCode program;
  hexdelta::MachineState machine;
  hexdelta::Console console;
  std::vector<uint32_t> digitOffsets;  // source byte of each position
  std::vector<bool> isBreakpoint;      // by position
  hexdelta::RunLimits limits;          // the breakpoints, and each chunk's steps
  hexdelta::EngineCache cache;         // decoded once for all of a session's runs
  uint64_t steps = 0;
  uint64_t commandSteps = 0;  // since hexdelta_debug_begin
  uint64_t chunkSteps = kFirstChunkSteps;
  bool halted = false;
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
// steps completed before the failing call's current chunk.
double completedSteps = 0;

void CountSteps(uint64_t steps) {
  session.steps += steps;
  session.commandSteps += steps;
  completedSteps = static_cast<double>(session.steps);
}

bool AtBreakpoint() {
  const int64_t position =
      hexdelta::WrapPosition(session.machine.position, session.program.codeLength);
  return session.isBreakpoint[static_cast<size_t>(position)];
}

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
  hexdelta::FinishProgram(std::move(digits), &session.program);
  session.isBreakpoint.assign(static_cast<size_t>(session.program.codeLength), false);
  hexdelta::CreateTape(session.machine);
  session.console.inputFd = ::open(hexdelta::kInputPath, O_RDONLY);
  session.console.outputFd = ::open(hexdelta::kOutputDevice, O_WRONLY);
  session.console.errorFd = ::open(hexdelta::kErrorDevice, O_WRONLY);
  session.halted = session.program.codeLength == 0;
  return session.halted ? RunStatus::kHalted : RunStatus::kStepped;
}

// `reach`: the steps the command may take, or 0 for a run. A step moves the
// pointer one cell at most, so steps keep only the cells they can show.
void Begin(uint64_t reach) {
  session.commandSteps = 0;
  const hexdelta::MachineState& m = session.machine;
  session.before.clear();
  // With no copy, as when there is no tape or no room for one, no cell is
  // said to have changed.
  session.heldLow = INT64_MIN;
  session.heldEnd = INT64_MAX;
  const hexdelta::TapeView tape = hexdelta::ViewTape(m);
  if (tape.cells == nullptr) return;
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
    session.before.clear();
    session.heldLow = INT64_MIN;
    session.heldEnd = INT64_MAX;
  }
}

// Whether the command changed the cell; false where it cannot be known.
bool Changed(int64_t address) {
  const hexdelta::Cell now = hexdelta::PeekCell(session.machine, address);
  const int64_t kept = address - session.beforeStart;
  if (kept >= 0 && kept < static_cast<int64_t>(session.before.size())) {
    return now != session.before[static_cast<size_t>(kept)];
  }
  const bool held = address >= session.heldLow && address < session.heldEnd;
  return !held && now != 0;
}

RunStatus StepReference(uint64_t count) {
  hexdelta::RunResult result;
  while (!session.halted && result.steps < count) {
    session.lastPosition =
        hexdelta::WrapPosition(session.machine.position, session.program.codeLength);
    const uint64_t before = result.steps;
    session.halted =
        !hexdelta::RunOneStep(session.machine, session.program, session.console, result);
    CountSteps(result.steps - before);
  }
  return session.halted ? RunStatus::kHalted : RunStatus::kStepped;
}

// Runs for about `millis`, in chunks sized to take a fraction of that, so
// that a Pause is answered soon.
RunStatus RunSlice(uint64_t maxSteps, double millis) {
  const double started = emscripten_get_now();
  while (!session.halted) {
    if (maxSteps != 0 && session.commandSteps == maxSteps) return RunStatus::kStepLimit;
    // Each engine call lets its first step pass a breakpoint; only the
    // command's own first step may.
    if (session.commandSteps > 0 && AtBreakpoint()) return RunStatus::kBreakpoint;
    session.limits.maxSteps = session.chunkSteps;
    if (maxSteps != 0) {
      session.limits.maxSteps =
          std::min(session.chunkSteps, maxSteps - session.commandSteps);
    }
    const double chunkStarted = emscripten_get_now();
    const hexdelta::RunResult r =
        hexdelta::RunFast(session.machine, session.program, session.console,
                          session.limits, &session.cache);
    const double now = emscripten_get_now();
    if (now - chunkStarted < millis / 4 && session.chunkSteps < kMaxChunkSteps) {
      session.chunkSteps *= 2;
    } else if (now - chunkStarted > millis / 2 && session.chunkSteps > kFirstChunkSteps) {
      session.chunkSteps /= 2;
    }
    if (r.steps > 0) session.lastPosition = -1;
    CountSteps(r.steps);
    session.halted = r.halted;
    if (r.atBreakpoint) return RunStatus::kBreakpoint;
    if (now - started >= millis) return RunStatus::kRunning;
  }
  return RunStatus::kHalted;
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
  const hexdelta::MachineState& m = session.machine;
  std::string& out = session.snapshot;
  out = "{";
  AppendNumber(out, "steps", static_cast<int64_t>(session.steps));
  AppendNumber(out, "halted", session.halted ? 1 : 0);
  AppendNumber(out, "position",
               session.halted
                   ? -1
                   : hexdelta::WrapPosition(m.position, session.program.codeLength));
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
    const RunStatus status = call();
    hexdelta::FlushOutput(session.console);
    return static_cast<int32_t>(status);
  } catch (const std::bad_alloc&) {
    hexdelta::FlushOutput(session.console);
    [[maybe_unused]] const ssize_t n =
        ::write(session.console.errorFd, hexdelta::kOutOfMemory,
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
  session.limits.breakpoints.clear();
  session.isBreakpoint.assign(session.isBreakpoint.size(), false);
}

// Positions outside the program are ignored.
EMSCRIPTEN_KEEPALIVE void hexdelta_debug_add_breakpoint(double position) {
  if (!(position >= 0 && position < static_cast<double>(session.program.codeLength)))
    return;
  const auto p = static_cast<int64_t>(position);
  session.limits.breakpoints.push_back(p);
  session.isBreakpoint[static_cast<size_t>(p)] = true;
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

// The state as JSON, with `cells` cells of the tape around the pointer.
EMSCRIPTEN_KEEPALIVE const char* hexdelta_debug_snapshot(int32_t cells) {
  BuildSnapshot(std::clamp(cells, 0, kMaxShownCells));
  return session.snapshot.c_str();
}

}  // extern "C"
