/*
 * Turns the tracer's arguments into a TraceRequest, going through them once from left to right.
 * Switches, the engine, options with a value and the program name are tried in that order, and the
 * first match ends the argument's turn. Checks that involve several options wait until the loop is
 * over, because options come in any order. The first error ends the parse with its status and
 * leaves the request partly filled.
 */
#include "trace/trace_options.h"

#include "cli/cli.h"
#include "cli/engine_option.h"

namespace hexdelta {
namespace {

constexpr char kTool[] = "hexdelta-trace";
// Enough for any range a person reads; more is a slip of the keyboard.
constexpr int64_t kMostCellColumns = 256;

// The call must be qualified: inside this namespace the one-argument overload hides the
// two-argument one.
int UsageError(const std::string& message) { return hexdelta::UsageError(kTool, message); }

// Appends to the list and leaves earlier addresses there when a later piece fails. "5,7" gives the
// pieces "5" and "7"; an empty piece, as after a trailing comma, goes to ParseAddress like the
// others.
bool ParseAddressList(const std::string& text, std::vector<int64_t>* addresses) {
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    int64_t address = 0;
    // Without a further comma the length is npos - start, still far beyond the text, and substr
    // cuts it at the end.
    if (!ParseAddress(text.substr(start, comma - start), &address)) return false;
    addresses->push_back(address);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

}  // namespace

// A const at namespace scope is local to its file by default; the extern declaration in the header
// is what lets other files link to this one.
const char kTraceUsage[] =
    "Usage: hexdelta-trace [options] PROGRAM\n"
    "Runs a hexdelta program as the interpreter does, without its announcement\n"
    "and closing prompt, and writes one line per step to standard error: step,\n"
    "position, nibble, opcode, symbol, data pointer, cell, direction, skip\n"
    "depth, halt count and loop stack depth, the state being the one after the\n"
    "step. The program's own output goes to standard output. PROGRAM - is\n"
    "read from standard input. Steps that get no line run on the fast engine,\n"
    "or the one --engine names.\n"
    "Options may come before or after PROGRAM, and an option's value may also\n"
    "be given as --option=VALUE.\n"
    "\n"
    "  --input FILE    the program reads its lines from FILE\n"
    "  --max-steps N   stop after N steps (exit status 4)\n"
    "  --from N        lines only from step N on\n"
    "  --to N          lines only up to step N (the run goes on)\n"
    "  --cells A:B     add the cells from address A to B to every line\n"
    "  --watch A,B,... add these cells to every line\n"
    "  --break POS     stop before a step at position POS, and show the\n"
    "                  whole tape and the loop stack (repeatable; status 7)\n"
    "  --source        show each step's source line, from the comments that\n"
    "                  hexdelta-asm writes beside the digits\n"
    "  --map FILE      the same, from a map written by hexdelta-asm -m\n"
    "  --output FILE   write the trace to FILE instead of standard error\n"
    "  --engine E      run the steps that get no line with engine E: plain (one\n"
    "                  step at a time), blocks (the block interpreter) or native\n"
    "                  (hot blocks compiled to machine code, where the build has\n"
    "                  it); default: the fastest there is\n"
    "  --summary       no lines: how the run ended, steps, tape span, data\n"
    "                  pointer and loop stack at the end\n"
    "  --counts        the summary with the count of each opcode, skipped\n"
    "                  instructions, data pointer span and deepest loop\n"
    "                  stack (runs every step on the plain loop)\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "Exit status: 0 halted, 1 cannot load the program, the map or a file,\n"
    "2 wrong command line, 3 out of memory, 4 stopped by --max-steps, 5 the\n"
    "input ended while the program was reading, 6 standard output could not\n"
    "be written, 7 stopped at a breakpoint.\n";

int ParseTraceArguments(const std::vector<std::string>& args, TraceRequest* request) {
  bool haveProgram = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const OptionArgument option = SplitOption(args[i]);
    const std::string& name = option.name;
    bool* const flag = name == "--summary"  ? &request->summary
                       : name == "--counts" ? &request->counts
                       : name == "--source" ? &request->source
                                            : nullptr;
    // Has to come before help is answered, or --help=x would print the help and not be refused.
    if ((flag != nullptr || name == "--help" || name == "--version") && option.attached) {
      return UsageError(name + " takes no value");
    }
    // Answered at once, so --help works without a program, but an error in an earlier argument
    // wins.
    if (const int status = AnswerHelpOrVersion(name, kTraceUsage, kTool); status >= 0) {
      return status;
    }
    if (flag != nullptr) {
      *flag = true;
      continue;
    }
    if (name == "--engine") {
      // The index goes by address so that a value standing in the next argument can be stepped
      // over.
      if (std::string err; !TakeEngineOption(option, args, &i, &request->engine, &err)) {
        return UsageError(err);
      }
      continue;
    }
    // A new option with a value must be added here as well as below, or it would be taken as a
    // program argument.
    const bool valued = name == "--max-steps" || name == "--from" || name == "--to" ||
                        name == "--input" || name == "--output" || name == "--map" ||
                        name == "--cells" || name == "--watch" || name == "--break";
    if (!valued) {
      std::string err;
      if (!TakeProgramArgument(args[i], &request->program, &haveProgram, &err)) {
        return UsageError(err);
      }
      continue;
    }
    std::string value;
    if (!OptionValue(option, args, &i, &value)) return UsageError(name + " needs a value");
    if (name == "--max-steps" || name == "--from" || name == "--to") {
      uint64_t* target = name == "--max-steps" ? &request->maxSteps
                         : name == "--from"    ? &request->fromStep
                                               : &request->toStep;
      if (!ParseCount(value, target)) {
        return UsageError(name + " needs a whole number above 0");
      }
    } else if (name == "--input" || name == "--output" || name == "--map") {
      // An empty mapFile means "no map" in the last check, so an empty value can't be let through.
      // When a file option is repeated, the last one counts.
      if (value.empty()) return UsageError(name + " needs a file name");
      (name == "--input"    ? request->inputFile
       : name == "--output" ? request->traceFile
                            : request->mapFile) = value;
    } else if (name == "--cells") {
      // The limit is on last - first, one less than the number of cells: 5:260 gives 255 and
      // passes with 256 cells, 5:261 gives 256 and is refused.
      int64_t first = 0;
      int64_t last = 0;
      // The width is unsigned: A and B may lie at the two ends of the addresses.
      if (!ParseAddressRange(value, &first, &last) ||
          static_cast<uint64_t>(last) - static_cast<uint64_t>(first) >=
              static_cast<uint64_t>(kMostCellColumns)) {
        return UsageError("--cells takes a range A:B of addresses, A <= B, at most " +
                          std::to_string(kMostCellColumns) + " cells");
      }
      // The end is tested after the push and before the increment, since last may be the largest
      // int64_t, where ++a would overflow.
      for (int64_t a = first;; ++a) {
        request->cells.push_back(a);
        if (a == last) break;
      }
    } else if (name == "--watch") {
      // Shares the list with --cells, so both options add up in the order given, and repeated
      // addresses stay.
      if (!ParseAddressList(value, &request->cells)) {
        return UsageError("--watch takes addresses separated by commas");
      }
    } else {
      // Only --break is left here; a name added to the valued list without its own branch would
      // end up as a breakpoint.
      int64_t position = 0;
      if (!ParseAddress(value, &position) || position < 0) {
        return UsageError("--break takes a position, a whole number from 0");
      }
      request->breakpoints.push_back(position);
    }
  }
  if (!haveProgram) return UsageError("no program file");
  // Equal values pass and leave a window of one step. The defaults, 1 and UINT64_MAX, let either
  // option stand alone.
  if (request->fromStep > request->toStep) return UsageError("--from is after --to");
  // The range check above limits one --cells only; two ranges of 200 cells pass it and are caught
  // here with 400.
  if (request->cells.size() > static_cast<size_t>(kMostCellColumns)) {
    return UsageError("at most " + std::to_string(kMostCellColumns) + " cells on a line");
  }
  if (request->source && !request->mapFile.empty()) {
    return UsageError("--source and --map both name where the source lines come from");
  }
  return -1;
}

}  // namespace hexdelta
