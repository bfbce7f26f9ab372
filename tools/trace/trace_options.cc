#include "trace/trace_options.h"

#include <iostream>

#include "cli/cli.h"

namespace hexdelta {
namespace {

constexpr char kTool[] = "hexdelta-trace";
// Enough for any range a person reads; more is a slip of the keyboard.
constexpr int64_t kMostCellColumns = 256;

int UsageError(const std::string& message) { return hexdelta::UsageError(kTool, message); }

bool ParseAddressList(const std::string& text, std::vector<int64_t>* addresses) {
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    int64_t address = 0;
    if (!ParseAddress(text.substr(start, comma - start), &address)) return false;
    addresses->push_back(address);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

}  // namespace

const char kTraceUsage[] =
    "Usage: hexdelta-trace [options] PROGRAM\n"
    "Runs a hexdelta program as the interpreter does, without its announcement\n"
    "and closing prompt, and writes one line per step to standard error: step,\n"
    "position, nibble, opcode, symbol, data pointer, cell, direction, skip\n"
    "depth, halt count and loop stack depth, the state being the one after the\n"
    "step. The program's own output goes to standard output. PROGRAM - is\n"
    "read from standard input. Steps that get no line run on the fast engine.\n"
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
    const std::string& arg = args[i];
    const bool haveValue = i + 1 < args.size();
    const std::string value = haveValue ? args[i + 1] : "";
    if (arg == "--help") {
      std::cout << kTraceUsage;
      return 0;
    }
    if (arg == "--version") {
      std::cout << VersionLine(kTool) << '\n';
      return 0;
    }
    if (arg == "--summary") {
      request->summary = true;
      continue;
    }
    if (arg == "--counts") {
      request->counts = true;
      continue;
    }
    if (arg == "--source") {
      request->source = true;
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-' && !haveValue) {
      if (arg == "--max-steps" || arg == "--from" || arg == "--to" || arg == "--input" ||
          arg == "--output" || arg == "--map" || arg == "--cells" || arg == "--watch" ||
          arg == "--break") {
        return UsageError(arg + " needs a value");
      }
    }
    if (arg == "--max-steps" || arg == "--from" || arg == "--to") {
      uint64_t* target = arg == "--max-steps" ? &request->maxSteps
                         : arg == "--from"    ? &request->fromStep
                                              : &request->toStep;
      if (!ParseCount(value, target))
        return UsageError(arg + " needs a whole number above 0");
    } else if (arg == "--input" || arg == "--output" || arg == "--map") {
      if (value.empty()) return UsageError(arg + " needs a file name");
      (arg == "--input"    ? request->inputFile
       : arg == "--output" ? request->traceFile
                           : request->mapFile) = value;
    } else if (arg == "--cells") {
      int64_t first = 0;
      int64_t last = 0;
      // The width is unsigned: A and B may lie at the two ends of the addresses.
      if (!ParseAddressRange(value, &first, &last) ||
          static_cast<uint64_t>(last) - static_cast<uint64_t>(first) >=
              static_cast<uint64_t>(kMostCellColumns)) {
        return UsageError("--cells takes a range A:B of addresses, A <= B, at most " +
                          std::to_string(kMostCellColumns) + " cells");
      }
      for (int64_t a = first;; ++a) {
        request->cells.push_back(a);
        if (a == last) break;
      }
    } else if (arg == "--watch") {
      if (!ParseAddressList(value, &request->cells)) {
        return UsageError("--watch takes addresses separated by commas");
      }
    } else if (arg == "--break") {
      int64_t position = 0;
      if (!ParseAddress(value, &position) || position < 0) {
        return UsageError("--break takes a position, a whole number from 0");
      }
      request->breakpoints.push_back(position);
    } else {
      std::string err;
      if (!TakeProgramArgument(arg, &request->program, &haveProgram, &err)) {
        return UsageError(err);
      }
      continue;
    }
    ++i;  // the option's value
  }
  if (!haveProgram) return UsageError("no program file");
  if (request->fromStep > request->toStep) return UsageError("--from is after --to");
  if (request->cells.size() > static_cast<size_t>(kMostCellColumns)) {
    return UsageError("at most " + std::to_string(kMostCellColumns) + " cells on a line");
  }
  if (request->source && !request->mapFile.empty()) {
    return UsageError("--source and --map both name where the source lines come from");
  }
  return -1;
}

}  // namespace hexdelta
