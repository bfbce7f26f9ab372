// Random halting programs, found by search, run by the reference loop, the
// block interpreter and, where the build has it, the native tier in this
// process: the figure is the total time of each over all of them, so that programs nobody
// wrote for the engine show what it does on code it has never seen. Short programs, whose
// blocks run takes 10 to 50 us, are timed apart: there compiling cannot pay for itself.
//
//   bench_random_programs [--count N] [--short N] [--start S] [--min-steps A]
//                         [--max-steps B] [--digits 1] [--shapes 1]
//
// The programs are random assembler text (cell changes and moves, writes,
// now and then a read, a halt mark or a turn, in loops nested up to three
// deep), with --digits 1 random digits, or with --shapes 1 the pieces of what
// the chain optimiser changes (tests/optimiser_shapes.h) in an outer loop. A
// program is kept when the reference loop halts it after A to B steps
// (defaults 100000 and 4000000) without reading past the lines it is given,
// and a short one when it halts after 2000 to A steps and the blocks take
// 10 to 50 us. Every engine must then take the same steps and write the same
// bytes. Each time is the fastest of three runs (of nine for short ones).
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "console/console.h"
#include "core/machine.h"
#include "driver/driver.h"
#include "fd_bytes.h"
#include "native/engines.h"
#include "optimiser_shapes.h"
#include "random_digits.h"
#include "test_console.h"

namespace hexdelta {
namespace {

struct Options {
  int count = 300;
  int shortCount = 100;
  uint64_t start = 1;  // the random source's start value
  uint64_t minSteps = 100000;
  uint64_t maxSteps = 4000000;
  bool digits = false;
  bool shapes = false;
};

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const uint64_t value = std::strtoull(argv[i + 1], nullptr, 10);
    if (name == "--count") {
      options->count = static_cast<int>(value);
    } else if (name == "--short") {
      options->shortCount = static_cast<int>(value);
    } else if (name == "--start") {
      options->start = value;
    } else if (name == "--min-steps") {
      options->minSteps = value;
    } else if (name == "--max-steps") {
      options->maxSteps = value;
    } else if (name == "--digits") {
      options->digits = value != 0;
    } else if (name == "--shapes") {
      options->shapes = value != 0;
    } else {
      return false;
    }
  }
  return argc % 2 == 1;
}

// Digits chosen by the opcode they make after the digit before, leaning to
// cell changes, moves and brackets so that loops happen, with jumps,
// writes, turns and halt marks among them.
constexpr std::array<int, 16> kOpcodeWeights = {6, 6, 6, 6, 1, 2, 2, 6,
                                                6, 2, 1, 1, 1, 3, 3, 2};

ProgramCode RandomDigits(std::mt19937_64& random) {
  const auto length = static_cast<size_t>(16 + random() % 240);
  return LoadSourceFromMemory(RandomDigitsByOpcode(random, length, kOpcodeWeights));
}

// A loop body that steps its own cell down by one and changes or loops over
// cells beside it, coming back to its cell most of the time.
std::string RandomBody(std::mt19937_64& random, int depth) {
  static const char* const kChanges[] = {"+", "-", "+3", "-2",    "(",    "+",
                                         ".", ":", ",",  "pad _", "pad @"};
  std::string body = " -";
  int64_t at = 0;
  for (uint64_t n = random() % 6; n > 0; --n) {
    const int64_t by = static_cast<int64_t>(1 + random() % 3);
    const bool right = at <= 0 || random() % 2 == 0;
    at += right ? by : -by;
    body += (right ? " >" : " <") + std::to_string(by);
    if (at != 0 && random() % 6 == 0 && depth < 3) {
      body += " +" + std::to_string(1 + random() % 20) + " while" +
              RandomBody(random, depth + 1) + " end";
    } else if (at != 0) {
      // Writes, reads, halt marks and turns are rare.
      body += " ";
      body += kChanges[random() % (random() % 10 == 0 ? std::size(kChanges) : 6)];
    }
  }
  if (at != 0 && random() % 10 != 0) {
    body += (at > 0 ? " <" : " >") + std::to_string(at > 0 ? at : -at);
  }
  return body;
}

ProgramCode Assembled(const std::string& source) {
  std::string digits;
  std::vector<AsmDiagnostic> errors;
  if (!Assemble(source, AsmOptions{}, &digits, &errors)) return ProgramCode{};
  return LoadSourceFromMemory(digits);
}

ProgramCode RandomAssembly(std::mt19937_64& random) {
  std::string source;
  for (uint64_t n = 1 + random() % 4; n > 0; --n) {
    source += " +" + std::to_string(1 + random() % 200) + " while" +
              RandomBody(random, 0) + " end";
    source += random() % 2 == 0 ? " > ." : " <";
  }
  return Assembled(source + " halt");
}

ProgramCode RandomShapes(std::mt19937_64& random) {
  RandomPick pick{&random};
  return Assembled(ShapedLoopProgram(pick));
}

ProgramCode RandomProgram(const Options& options, std::mt19937_64& random) {
  if (options.digits) return RandomDigits(random);
  return options.shapes ? RandomShapes(random) : RandomAssembly(random);
}

constexpr int kInputLines = 64;

std::string InputLines() {
  std::string input;
  for (int i = 0; i < kInputLines; ++i) input += std::to_string(i * 53 % 256) + "\n";
  return input;
}

// Whether the reference loop halts the program within `maxSteps`, reading
// no more lines than there are; its step count then.
bool Halts(const ProgramCode& program, const std::string& input, uint64_t maxSteps,
           uint64_t* steps) {
  TestConsole t(input);
  MachineState m;
  CreateTape(m);
  RunResult result;
  int reads = 0;
  bool halted = false;
  while (result.steps < maxSteps) {
    if (NextStepReads(m, program) && ++reads > kInputLines) break;
    if (!RunOneStep(m, program, t.console, result)) {
      halted = true;
      break;
    }
  }
  *steps = result.steps;
  return halted;
}

using Engine = RunResult (*)(MachineState&, const ProgramCode&, Console&, uint64_t);

struct Timed {
  double seconds;
  uint64_t steps;
  std::string output;
};

Timed TimeRun(Engine engine, const ProgramCode& program, const std::string& input) {
  TestConsole t(input);
  MachineState m;
  CreateTape(m);
  const auto start = std::chrono::steady_clock::now();
  const RunResult result = engine(m, program, t.console, 0);
  FlushOutput(t.console);
  const auto end = std::chrono::steady_clock::now();
  return Timed{std::chrono::duration<double>(end - start).count(), result.steps,
               ReadWholeFd(t.console.outputFd)};
}

RunResult RunNative(MachineState& m, const ProgramCode& program, Console& console,
                    uint64_t cap) {
  EngineCache cache;
  PrepareCache(EngineKind::kNative, &cache);
  return RunFast(m, program, console, RunLimits{cap, {}}, &cache);
}

struct NamedEngine {
  const char* name;
  Engine run;
};

// The reference loop first, then the blocks, then what this build has more.
std::vector<NamedEngine> Engines() {
  std::vector<NamedEngine> engines = {{"plain", RunPlain}, {"blocks", RunFast}};
  if (EngineAvailable(EngineKind::kNative)) engines.push_back({"native", RunNative});
  return engines;
}

struct Totals {
  double total = 0;
  double logRatios = 0;  // of plain's time to this engine's
  double worst = INFINITY;
  double worstAgainstBlocks = INFINITY;
};

struct Group {
  int count = 0;
  uint64_t steps = 0;
  std::vector<Totals> engines;
};

// Each engine's fastest of `rounds` runs, taken in turn (the machines are
// noisy), added to the group's totals. False when an engine took other steps
// or wrote other bytes than the reference loop.
bool TimeEngines(const std::vector<NamedEngine>& engines, const ProgramCode& program,
                 const std::string& input, int rounds, Group& group) {
  std::vector<Timed> runs;
  runs.reserve(engines.size());
  for (const NamedEngine& engine : engines) runs.push_back(TimeRun(engine.run, program, input));
  for (int round = 1; round < rounds; ++round) {
    for (size_t e = 0; e < engines.size(); ++e) {
      runs[e].seconds = std::min(runs[e].seconds,
                                 TimeRun(engines[e].run, program, input).seconds);
    }
  }
  for (const Timed& run : runs) {
    if (run.steps != runs[0].steps || run.output != runs[0].output) return false;
  }
  ++group.count;
  group.steps += runs[0].steps;
  for (size_t e = 0; e < engines.size(); ++e) {
    Totals& t = group.engines[e];
    const double ratio = runs[0].seconds / runs[e].seconds;
    t.total += runs[e].seconds;
    t.logRatios += std::log(ratio);
    t.worst = std::min(t.worst, ratio);
    t.worstAgainstBlocks = std::min(t.worstAgainstBlocks, runs[1].seconds / runs[e].seconds);
  }
  return true;
}

// The blocks' fastest of three runs, in seconds.
double BlocksSeconds(const ProgramCode& program, const std::string& input) {
  double best = INFINITY;
  for (int round = 0; round < 3; ++round) {
    best = std::min(best, TimeRun(RunFast, program, input).seconds);
  }
  return best;
}

void PrintGroup(const char* title, const std::vector<NamedEngine>& engines,
                const Group& group, uint64_t tried) {
  std::printf("%s: programs %d (of %llu tried), steps %llu\n", title, group.count,
              static_cast<unsigned long long>(tried),
              static_cast<unsigned long long>(group.steps));
  if (group.count == 0) return;
  const Totals& plain = group.engines[0];
  std::printf("  plain %.6f s\n", plain.total);
  for (size_t e = 1; e < engines.size(); ++e) {
    const Totals& t = group.engines[e];
    std::printf(
        "  %s %.6f s: total %.2fx, geometric mean %.2fx, slowest %.2fx of plain; "
        "total %.2fx, slowest %.2fx of blocks\n",
        engines[e].name, t.total, plain.total / t.total,
        std::exp(t.logRatios / group.count), t.worst, group.engines[1].total / t.total,
        t.worstAgainstBlocks);
  }
}

}  // namespace
}  // namespace hexdelta

int main(int argc, char** argv) {
  using namespace hexdelta;
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: bench_random_programs [--count N] [--short N] [--start S] "
                 "[--min-steps A] [--max-steps B] [--digits 1] [--shapes 1]\n");
    return 2;
  }
  std::mt19937_64 random(options.start);
  const std::string input = InputLines();
  const std::vector<NamedEngine> engines = Engines();
  Group programs{0, 0, std::vector<Totals>(engines.size())};
  Group shortPrograms = programs;
  uint64_t tried = 0;
  uint64_t shortTried = 0;
  // Short ones are drawn from the same source; past this many tries the
  // search gives up on the rest of them.
  const uint64_t mostShortTries = 200 * static_cast<uint64_t>(options.shortCount) + 1000;
  while (programs.count < options.count ||
         (shortPrograms.count < options.shortCount && shortTried < mostShortTries)) {
    ++tried;
    const ProgramCode program = RandomProgram(options, random);
    uint64_t haltSteps = 0;
    if (program.codeLength == 0 || !Halts(program, input, options.maxSteps, &haltSteps)) {
      continue;
    }
    const bool isShort = haltSteps < options.minSteps;
    if (isShort) {
      if (haltSteps < 2000 || shortPrograms.count >= options.shortCount) continue;
      ++shortTried;
      const double blocks = BlocksSeconds(program, input);
      if (blocks < 10e-6 || blocks > 50e-6) continue;
    } else if (programs.count >= options.count) {
      continue;
    }
    Group& group = isShort ? shortPrograms : programs;
    std::fprintf(stderr, "\rprogram %d of %d, short %d of %d (%llu tried)",
                 programs.count, options.count, shortPrograms.count, options.shortCount,
                 static_cast<unsigned long long>(tried));
    if (!TimeEngines(engines, program, input, isShort ? 9 : 3, group)) {
      std::fprintf(stderr,
                   "\nbench_random_programs: the engines disagree on a program\n");
      return 1;
    }
  }
  std::fprintf(stderr, "\n");
  PrintGroup("programs", engines, programs, tried);
  PrintGroup("short programs (blocks 10 to 50 us)", engines, shortPrograms, shortTried);
  return 0;
}
