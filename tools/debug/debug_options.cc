/*
 * Turns the debugger's command line into a DebugRequest and holds the help text that goes with it.
 * One pass over the arguments deals with the flags first, then hands whatever is not a value
 * option to TakeProgramArgument, and last reads the values. The pass ends at the first wrong
 * argument or answered --help or --version, so the request may be only partly filled when the
 * result is not -1.
 */
#include "debug_options.h"

#include <cstdint>

#include "cli/cli.h"

namespace hexdelta {
namespace {

constexpr char kTool[] = "hexdelta-debug";
// Past this the budget no longer bounds anything a machine here could hold.
constexpr uint64_t kMostCheckpointMebibytes = uint64_t{1} << 20;

int UsageError(const std::string& message) { return hexdelta::UsageError(kTool, message); }

}  // namespace

const char kDebugUsage[] =
    "Usage: hexdelta-debug [options] PROGRAM\n"
    "Runs a hexdelta program under control: breakpoints, watches, steps, and\n"
    "steps back. PROGRAM is a digit file, or an assembler source (.hda) that\n"
    "is assembled first. Commands come from the terminal, with line editing\n"
    "and history, or one per line from -x FILE or a standard input that is\n"
    "not a terminal. Type help for the commands. A long option's value may\n"
    "also be given as --option=VALUE.\n"
    "\n"
    "  --input FILE           the program reads its lines from FILE (without\n"
    "                         it, from standard input, between the commands)\n"
    "  -x FILE                run the commands in FILE first\n"
    "  --batch                no terminal session: end after the last command\n"
    "  --checkpoint-memory M  keep at most M MiB of checkpoints (256)\n"
    "  --help                 show this help and exit\n"
    "  --version              show the version and exit\n"
    "\n"
    "Exit status: 0 after quit or the last command, 1 cannot load the program\n"
    "or a file, 2 wrong command line, 3 out of memory, 6 standard output could\n"
    "not be written.\n";

int ParseDebugArguments(const std::vector<std::string>& args, DebugRequest* request) {
  bool haveProgram = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const OptionArgument option = SplitOption(args[i]);
    const std::string& name = option.name;
    const bool flag = name == "--help" || name == "--version" || name == "--batch";
    // --batch=1 is refused here; otherwise its value would be dropped without a word.
    if (flag && option.attached) return UsageError(name + " takes no value");
    if (const int status = AnswerHelpOrVersion(name, kDebugUsage, kTool); status >= 0) {
      return status;
    }
    if (name == "--batch") {
      request->batch = true;
      continue;
    }
    // Unknown options come this way too, so it is TakeProgramArgument that accepts or refuses
    // them. It gets the argument unsplit.
    if (name != "--input" && name != "-x" && name != "--checkpoint-memory") {
      std::string err;
      if (!TakeProgramArgument(args[i], &request->program, &haveProgram, &err)) {
        return UsageError(err);
      }
      continue;
    }
    std::string value;
    // The index goes by pointer because the value may be the next argument, which the loop must
    // then not read again.
    if (!OptionValue(option, args, &i, &value)) return UsageError(name + " needs a value");
    if (name == "--checkpoint-memory") {
      uint64_t mebibytes = 0;
      if (!ParseCount(value, &mebibytes) || mebibytes > kMostCheckpointMebibytes) {
        return UsageError("--checkpoint-memory takes a whole number of MiB from 1 to " +
                          std::to_string(kMostCheckpointMebibytes));
      }
      // The limit checked above, 2^20 or 1048576, also keeps this cast from losing bits where
      // size_t has 32.
      request->checkpointMebibytes = static_cast<size_t>(mebibytes);
      continue;
    }
    // An empty inputFile stands for standard input, so --input= must not get through as a file
    // name.
    if (value.empty()) return UsageError(name + " needs a file name");
    (name == "--input" ? request->inputFile : request->commandFile) = value;
  }
  if (!haveProgram) return UsageError("no program file");
  return -1;
}

}  // namespace hexdelta
