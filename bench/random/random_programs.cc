// Random halting programs, found by search, run by the reference loop, the
// block interpreter and, where the build has it, the native tier in this
// process: the figure is the total time of each over all of them, so that programs nobody wrote for the engine show what
// it does on code it has never seen.
//
//   bench_random_programs [--count N] [--start S] [--min-steps A] [--max-steps B]
//                         [--digits 1]
//
// The programs are random assembler text (cell changes and moves, writes,
// now and then a read, a halt mark or a turn, in loops nested up to three
// deep), or with --digits 1 random digits. A program is kept when the reference loop
// halts it after A to B steps (defaults 100000 and 4000000) without reading past the
// lines it is given. Every engine must then take the same steps and write the same bytes.
// Each time is the fastest of three runs.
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
#include "random_digits.h"
#include "test_console.h"

namespace hexdelta {
namespace {

struct Options {
  int count = 300;
  uint64_t start = 1;  // the random source's start value
  uint64_t minSteps = 100000;
  uint64_t maxSteps = 4000000;
  bool digits = false;
};

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const uint64_t value = std::strtoull(argv[i + 1], nullptr, 10);
    if (name == "--count") {
      options->count = static_cast<int>(value);
    } else if (name == "--start") {
      options->start = value;
    } else if (name == "--min-steps") {
      options->minSteps = value;
    } else if (name == "--max-steps") {
      options->maxSteps = value;
    } else if (name == "--digits") {
      options->digits = value != 0;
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

ProgramCode RandomAssembly(std::mt19937_64& random) {
  std::string source;
  for (uint64_t n = 1 + random() % 4; n > 0; --n) {
    source += " +" + std::to_string(1 + random() % 200) + " while" +
              RandomBody(random, 0) + " end";
    source += random() % 2 == 0 ? " > ." : " <";
  }
  source += " halt";
  std::string digits;
  std::vector<AsmDiagnostic> errors;
  if (!Assemble(source, AsmOptions{}, &digits, &errors)) return ProgramCode{};
  return LoadSourceFromMemory(digits);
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

// Each engine's fastest of three runs, added to its totals; the reference
// loop's run, or one of 0 steps when an engine took other steps or wrote
// other bytes.
Timed FastestOfThree(const std::vector<NamedEngine>& engines, const ProgramCode& program,
                     const std::string& input, std::vector<Totals>& totals) {
  std::vector<Timed> runs;
  runs.reserve(engines.size());
  for (const NamedEngine& engine : engines) runs.push_back(TimeRun(engine.run, program, input));
  for (int round = 1; round < 3; ++round) {
    for (size_t e = 0; e < engines.size(); ++e) {
      runs[e].seconds = std::min(runs[e].seconds,
                                 TimeRun(engines[e].run, program, input).seconds);
    }
  }
  for (size_t e = 0; e < engines.size(); ++e) {
    if (runs[e].steps != runs[0].steps || runs[e].output != runs[0].output) return Timed{};
    Totals& t = totals[e];
    const double ratio = runs[0].seconds / runs[e].seconds;
    t.total += runs[e].seconds;
    t.logRatios += std::log(ratio);
    t.worst = std::min(t.worst, ratio);
    t.worstAgainstBlocks = std::min(t.worstAgainstBlocks, runs[1].seconds / runs[e].seconds);
  }
  return runs[0];
}

}  // namespace
}  // namespace hexdelta

int main(int argc, char** argv) {
  using namespace hexdelta;
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: bench_random_programs [--count N] [--start S] [--min-steps A] "
                 "[--max-steps B]\n");
    return 2;
  }
  std::mt19937_64 random(options.start);
  const std::string input = InputLines();
  const std::vector<NamedEngine> engines = Engines();
  std::vector<Totals> seconds(engines.size());
  uint64_t steps = 0;
  uint64_t tried = 0;
  for (int kept = 0; kept < options.count;) {
    ++tried;
    const ProgramCode program =
        options.digits ? RandomDigits(random) : RandomAssembly(random);
    uint64_t haltSteps = 0;
    if (program.codeLength == 0 || !Halts(program, input, options.maxSteps, &haltSteps) ||
        haltSteps < options.minSteps) {
      continue;
    }
    ++kept;
    std::fprintf(stderr, "\rprogram %d of %d (%llu tried)", kept, options.count,
                 static_cast<unsigned long long>(tried));
    // The fastest of three runs each, alternating: the machines are noisy.
    const Timed plain = FastestOfThree(engines, program, input, seconds);
    if (plain.steps == 0) {
      std::fprintf(stderr, "bench_random_programs: program %d: the engines disagree\n",
                   kept);
      return 1;
    }
    steps += plain.steps;
  }
  std::fprintf(stderr, "\n");
  std::printf("programs %d (of %llu tried), steps %llu\n", options.count,
              static_cast<unsigned long long>(tried),
              static_cast<unsigned long long>(steps));
  std::printf("plain %.3f s\n", seconds[0].total);
  for (size_t e = 1; e < engines.size(); ++e) {
    const Totals& t = seconds[e];
    std::printf("%s %.3f s: total %.2fx, geometric mean %.2fx, slowest %.2fx of plain; "
                "slowest %.2fx of blocks\n",
                engines[e].name, t.total, seconds[0].total / t.total,
                std::exp(t.logRatios / options.count), t.worst, t.worstAgainstBlocks);
  }
  return 0;
}
