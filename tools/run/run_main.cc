// hexdelta-run: runs a program for scripts and tests, on the interpreter's
// fast engine and console, without its announcement and closing prompt.
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/console_tool.h"
#include "cli/console_failure.h"
#include "cli/engine_option.h"
#include "driver/driver.h"
#include "ending/run_ending.h"
#include "native/engines.h"
#include "run/run_stats.h"
#include "trace/tape_text.h"

namespace {

constexpr char kTool[] = "hexdelta-run";

constexpr char kUsage[] =
    "Usage: hexdelta-run PROGRAM [options]\n"
    "Runs a hexdelta program as the interpreter does, without its announcement\n"
    "and closing prompt. PROGRAM is a path from the current directory, or - for\n"
    "standard input. The program's reads take standard input unless --input says\n"
    "otherwise; its output goes to standard output, byte for byte as the\n"
    "interpreter writes it. Options may come before or after PROGRAM, and an\n"
    "option's value may also be given as --option=VALUE.\n"
    "\n"
    "  --input FILE    the program reads its lines from FILE\n"
    "  --max-steps N   stop after N steps\n"
    "  --engine E      run with engine E: plain (one step at a time), blocks (the\n"
    "                  block interpreter) or native (hot blocks compiled to\n"
    "                  machine code, where the build has it); default: the\n"
    "                  fastest there is\n"
    "  --stats         write the engine, steps, time, steps per second and the\n"
    "                  tape's span to standard error at the end\n"
    "  --tape          write the cells around the data pointer at the end to\n"
    "                  standard error\n"
    "  --tape A        write the cells around address A instead\n"
    "  --tape A:B      write the cells from address A to B instead\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "Exit status: 0 halted, 1 cannot load the program or the input file,\n"
    "2 wrong command line, 3 out of memory, 4 stopped by --max-steps, 5 the\n"
    "input ended while the program was reading, 6 standard output could not\n"
    "be written.\n";

// What the command line asked for: ParseArguments fills it and RunProgram reads it. The defaults
// are what a run gets when no option is given.
struct Request {
  std::string program;
  std::string inputFile;
  // Stays 0 when --max-steps is not given, and goes to the engine as it is.
  uint64_t maxSteps = 0;
  hexdelta::EngineKind engine = hexdelta::FastestEngine();
  bool stats = false;
  bool tape = false;
  // True when tapeFirst and tapeLast hold the cells to show. A bare --tape leaves it false,
  // because the data pointer to show them around is known only after the run.
  bool tapeRange = false;
  int64_t tapeFirst = 0;
  int64_t tapeLast = 0;
};

int UsageError(const std::string& message) { return hexdelta::UsageError(kTool, message); }

// The value --tape may take from the next argument: an address or a range,
// made of digits, "-" and ":" only.
// ("-" alone names the program on standard input.)
bool LooksLikeTapeValue(const std::string& text) {
  // Tests the characters, not the form: "38" and "-5:10" pass, and so does "5:", which is left for
  // ParseTapeValue to judge. "-" has no digit and "12.hda" has letters, so after --tape both are
  // left for the next turn of the loop. A program whose file name is just "38" would be taken as
  // an address there.
  return text.find_first_of("0123456789") != std::string::npos &&
         text.find_first_not_of("0123456789-:") == std::string::npos;
}

// Sets the first and last address to show, and returns false when the text cannot be read as an
// address or a range. A single address is widened to the rows around it, so both forms leave the
// same two fields for RunProgram.
bool ParseTapeValue(const std::string& text, Request* request) {
  int64_t address = 0;
  if (text.find(':') == std::string::npos) {
    if (!hexdelta::ParseAddress(text, &address)) return false;
    hexdelta::TapeRowsAround(address, &request->tapeFirst, &request->tapeLast);
    return true;
  }
  return hexdelta::ParseAddressRange(text, &request->tapeFirst, &request->tapeLast);
}

// Parses the command line; a status of -1 means go on and run.
int ParseArguments(const std::vector<std::string>& args, Request* request) {
  bool haveProgram = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const hexdelta::OptionArgument option = hexdelta::SplitOption(args[i]);
    const std::string& name = option.name;
    const bool flag = name == "--help" || name == "--version" || name == "--stats";
    if (flag && option.attached) return UsageError(name + " takes no value");
    // Only a negative status lets the loop go on, so --help is answered even when no program has
    // been given. A wrong argument before it is reported first.
    if (const int status = hexdelta::AnswerHelpOrVersion(name, kUsage, kTool); status >= 0) {
      return status;
    }
    std::string value;
    if (name == "--max-steps") {
      // The order matters: ParseCount may look at the value only once OptionValue has found one.
      // Both failures get the same message.
      if (!hexdelta::OptionValue(option, args, &i, &value) ||
          !hexdelta::ParseCount(value, &request->maxSteps)) {
        return UsageError("--max-steps needs a whole number above 0");
      }
    } else if (name == "--engine") {
      if (std::string err;
          !hexdelta::TakeEngineOption(option, args, &i, &request->engine, &err)) {
        return UsageError(err);
      }
    } else if (name == "--input") {
      // RunProgram takes an empty inputFile to mean that the option was not given, so --input= is
      // refused here instead of quietly reading standard input.
      if (!hexdelta::OptionValue(option, args, &i, &value) || value.empty()) {
        return UsageError("--input needs a file name");
      }
      request->inputFile = value;
    } else if (name == "--stats") {
      request->stats = true;
    } else if (name == "--tape") {
      request->tape = true;
      // The value is optional: attached, or a next argument that looks like one.
      if (option.attached || (i + 1 < args.size() && LooksLikeTapeValue(args[i + 1]))) {
        // The result needs no check, since the condition above has already found a value, attached
        // or next. The call also moves the index past a value taken from the next argument.
        hexdelta::OptionValue(option, args, &i, &value);
        if (!ParseTapeValue(value, request)) {
          return UsageError(
              "--tape takes an address A, or a range A:B of addresses with A <= B");
        }
        request->tapeRange = true;
      }
    } else if (std::string err; !hexdelta::TakeProgramArgument(
                   args[i], &request->program, &haveProgram, &err)) {
      return UsageError(err);
    }
  }
  // This can be checked only after the loop, because options may come before or after the program.
  if (!haveProgram) return UsageError("no program file");
  return -1;
}

// Fills the program from a file or, for "-", from standard input. On failure it has already
// written the error, so the caller only has to return the status.
bool LoadProgram(const std::string& path, hexdelta::ProgramCode* program) {
  if (path != "-") {
    if (hexdelta::LoadSource(path, program)) return true;
    hexdelta::ReportError(kTool, "cannot load " + path);
    return false;
  }
  std::string bytes;
  std::string err;
  if (!hexdelta::ReadInput(path, &bytes, &err)) {
    hexdelta::ReportError(kTool, err);
    return false;
  }
  *program = hexdelta::LoadSourceFromMemory(bytes);
  return true;
}

// Loads the program, opens its input, runs it once and reports. A failed load or input file
// returns before the engine starts. From then on a halt, the step limit and a ConsoleFailure all
// lead to the same reports and the one return at the end, while other exceptions pass through to
// the caller.
int RunProgram(const Request& request, hexdelta::Console& console) {
  hexdelta::ProgramCode program;
  if (!LoadProgram(request.program, &program)) return hexdelta::kLoadFailureStatus;
  if (!request.inputFile.empty() &&
      !hexdelta::OpenProgramInput(kTool, request.inputFile, console)) {
    return hexdelta::kLoadFailureStatus;
  }
  hexdelta::MachineState machine;
  hexdelta::CreateTape(machine);
  hexdelta::RunStats stats;
  stats.engine = request.engine;
  hexdelta::EngineCache cache;
  // Done before the clock starts, so that the time spent here does not count as running time.
  hexdelta::PrepareCache(request.engine, &cache);
  // A steady clock is not moved when the system time is set, so the difference cannot be negative.
  const auto start = std::chrono::steady_clock::now();
  try {
    const hexdelta::RunResult result = hexdelta::RunEngine(
        request.engine, machine, program, console, {request.maxSteps, {}}, &cache);
    stats.steps = result.steps;
    stats.deepestLoopStack = result.deepestLoopStack;
    // A return without a halt is put down to the step limit. The endings for a failed read or
    // write are set in the handler below.
    stats.ending =
        result.halted ? hexdelta::RunEnding::kHalted : hexdelta::RunEnding::kStepCap;
    // Stays inside the try so that a ConsoleFailure from this last flush replaces the ending set
    // just above; a program that halted but lost its output must not give status 0.
    hexdelta::FlushOutput(console);
  } catch (const hexdelta::ConsoleFailure& failure) {
    // Nothing more can go out: a read failed after the output was flushed,
    // or the output itself could not be written.
    hexdelta::DiscardOutput(console);
    // When the engine throws, steps and deepestLoopStack still hold their zeros. This flag keeps
    // FormatRunStats and the --tape output from showing them or the machine as results.
    stats.stateKnown = false;
    stats.ending = failure.readFailed ? hexdelta::RunEnding::kEndOfInput
                                      : hexdelta::RunEnding::kWriteFailed;
  }
  // Taken after the try block, so the time includes the last flush and is also set for a run that
  // failed.
  stats.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  stats.tier = hexdelta::TierStatsOf(cache);
  // The step limit gets its own message because it can name the count. A halt writes nothing, so
  // standard error stays empty unless --stats or --tape asks for more.
  if (stats.ending == hexdelta::RunEnding::kStepCap) {
    hexdelta::ReportError(kTool, "stopped after " + std::to_string(stats.steps) +
                                     " steps (--max-steps): the program did not halt");
  } else if (stats.ending != hexdelta::RunEnding::kHalted) {
    hexdelta::ReportError(kTool, hexdelta::DescribeEnding(stats.ending));
  }
  if (request.stats) std::cerr << hexdelta::FormatRunStats(stats, machine);
  // Comes before the choice of cells, so an unknown state wins over a range that was asked for.
  if (request.tape && !stats.stateKnown) {
    std::cerr << "tape: not known (the engine was inside a block)\n";
  } else if (request.tape) {
    std::cerr << (request.tapeRange
                      ? hexdelta::FormatTape(machine, request.tapeFirst, request.tapeLast)
                      : hexdelta::FormatTapeNearPointer(machine));
  }
  return hexdelta::StatusOf(stats.ending);
}

}  // namespace

int main(int argc, char** argv) {
  Request request;
  // The request lives here and both callables capture it by reference: what the first one fills
  // in, the second one runs with.
  return hexdelta::RunConsoleTool(
      kTool, argc, argv,
      [&request](const std::vector<std::string>& args) {
        return ParseArguments(args, &request);
      },
      [&request](hexdelta::Console& console) { return RunProgram(request, console); });
}
