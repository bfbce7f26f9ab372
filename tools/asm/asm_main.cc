// hexdelta-asm: assembles symbol text to a program, or disassembles one.
#include <pthread.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "asm/from_bf.h"
#include "asm/syntax.h"
#include "cli/cli.h"
#include "core/opcodes.h"

namespace {

constexpr char kTool[] = "hexdelta-asm";

// Ends with a heading for the symbols, so it has to be followed by PrintSymbols, as --help does.
constexpr char kUsage[] =
    "Usage: hexdelta-asm [--every-lap] [--werror] [-I DIR]... [-o OUT] [-m MAP] SOURCE\n"
    "       hexdelta-asm -E [-I DIR]... [-o OUT] SOURCE\n"
    "       hexdelta-asm -d [-o OUT] PROGRAM\n"
    "       hexdelta-asm --from-bf [-o OUT] [-m MAP] BRAINFUCK\n"
    "Assembles symbol text to a hexdelta program file, or with -d lists a\n"
    "program's digits and the operations they decode to.\n"
    "\n"
    "  -o OUT        write to OUT instead of standard output\n"
    "  -m MAP        also write a source map: the source line of every digit\n"
    "  -d            disassemble PROGRAM\n"
    "  -E            write the source with its macros expanded and its\n"
    "                includes read in, instead of the program\n"
    "  -I DIR        look for included files in DIR too (after the\n"
    "                including file's folder, before the bundled library)\n"
    "  --every-lap   also make the first digit decode the same after the last\n"
    "  --werror      fail, writing nothing, when there is a warning\n"
    "  --from-bf     translate a brainfuck program: bytes other than\n"
    "                + - < > . , [ ] are comments; \".\" writes the cell as a\n"
    "                character (128 to 255 as two bytes of UTF-8); \",\" reads\n"
    "                a line holding a byte's decimal value; loops nest to any\n"
    "                depth; the program ends with a halt\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "A SOURCE or PROGRAM of \"-\" is read from standard input.\n"
    "\n"
    "In SOURCE: a symbol per instruction; a count right after a symbol\n"
    "repeats it (>5), and +N, -N add or subtract N the shortest way;\n"
    "\"set N\" and \"clear\" set the cell; #N asks for opcode N; =D places the\n"
    "hex digit D; \"while ... end\" loops while the cell is not 0, testing at\n"
    "\"end\" the cell the pointer is on there; \"if ... end\" runs once if the\n"
    "cell is not 0, then clears it; \"else F\" before its end adds what runs\n"
    "on 0, F a scratch cell; \"if keep T\" keeps the cell, by way of the\n"
    "scratch cell T; \"cell NAME OFFSET\" names a cell from the data pointer\n"
    "and \"at NAME\" moves there; \"halt\" ends the run; print \"text\" writes\n"
    "the text; \"pad\" adds harmless instructions where the next one needs\n"
    "them; \"circular\" is --every-lap; \";\" starts a comment; \"macro NAME\n"
    "PARAM... end\" defines a macro, \"NAME ARG...\" on a line calls\n"
    "it; include \"FILE\" reads FILE. The symbols:\n";

// The symbol list, from the machine's own table.
void PrintSymbols() {
  for (const hexdelta::OpcodeInfo& info : hexdelta::kOpcodeTable) {
    // Codes below 10 get a leading space to line up with two-digit ones. The cast makes the code
    // print as a number even if its type is a character type.
    std::cout << "  " << (info.code < 10 ? " " : "") << static_cast<int>(info.code)
              << "  " << hexdelta::AsmSpelling(info.code)
              << (info.code >= 13 && info.code <= 14 ? " " : "   ") << info.meaning
              << '\n';
  }
}

// What the command line asked for. Main fills it completely and checks which options go together
// before it touches a file. An empty output, like "-", counts as no file when names are compared.
struct Request {
  std::string input;
  std::string output;
  std::string map;  // empty: no source map
  bool disassemble = false;
  bool expand = false;
  bool warningsFail = false;
  bool fromBrainfuck = false;
  hexdelta::AsmOptions options;
};

// Supplies the tool's name; the result is an exit status, so Main can return it directly.
int UsageError(const std::string& message) { return hexdelta::UsageError(kTool, message); }

// Past this many errors and warnings the rest are counted, not shown: a file
// that is not assembly text would give one for nearly every byte.
constexpr size_t kShownMessages = 100;

std::string ShownName(const std::string& input) { return input == "-" ? "<stdin>" : input; }

// Prints diagnostics in the order found and counts only errors and warnings against the limit.
// With 103 of them, 100 are shown with their notes, and the last line says 3 more.
void Report(const std::string& input, const std::vector<hexdelta::AsmDiagnostic>& found) {
  const std::string main = ShownName(input);
  size_t messages = 0;
  for (const hexdelta::AsmDiagnostic& d : found) {
    // A note goes with the message before it, shown or not.
    if (d.severity != hexdelta::AsmSeverity::kNote) ++messages;
    // Goes on instead of breaking off, because the rest must still be counted for the closing
    // line. The count stays above the limit from here, so the notes of hidden messages are hidden
    // too.
    if (messages > kShownMessages) continue;
    std::cerr << hexdelta::DiagnosticLine(main, d) << '\n';
  }
  if (messages > kShownMessages) {
    std::cerr << kTool << ": " << messages - kShownMessages
              << " more errors and warnings not shown\n";
  }
}

// Where assembly text holds a NUL byte it is not text at all, and one line
// says so instead of one for each of its words. False after that line.
bool IsText(const std::string& input, const std::string& source) {
  const size_t nul = source.find('\0');
  if (nul == std::string::npos) return true;
  // Searches backwards from the NUL for the newline that ends the previous line; npos means the
  // NUL is on the first line.
  const size_t lineStart = source.rfind('\n', nul);
  const size_t line = 1 + static_cast<size_t>(std::count(
                              source.begin(), source.begin() + static_cast<std::ptrdiff_t>(nul),
                              '\n'));
  const size_t column = lineStart == std::string::npos ? nul + 1 : nul - lineStart;
  std::cerr << ShownName(input) << ':' << line << ':' << column
            << ": a NUL byte: this is not assembly text\n";
  return false;
}

// Writing the output or the map over the input, or both into one file,
// would lose one of them.
bool OutputsSpareEachOtherAndTheInput(const Request& request) {
  // Only real files can clash, so "-" and an empty name are left out of the comparisons below.
  const bool output = !request.output.empty() && request.output != "-";
  const bool map = !request.map.empty() && request.map != "-";
  const bool input = request.input != "-";
  std::string clash;
  // The first clash found is the one reported, with the input's cases before that of the two
  // outputs.
  if (output && input && hexdelta::SameFile(request.output, request.input)) {
    clash = "-o " + request.output + " is the input file, which the output would overwrite";
  } else if (map && input && hexdelta::SameFile(request.map, request.input)) {
    clash = "-m " + request.map + " is the input file, which the map would overwrite";
  } else if (output && map && hexdelta::SamePlace(request.output, request.map)) {
    clash = "-o " + request.output + " and -m " + request.map +
            " are one file, which cannot hold both";
  }
  if (clash.empty()) return true;
  hexdelta::ReportError(kTool, clash);
  return false;
}

// Does the whole job and returns the exit status: 0 when done, 1 when reading, translating or
// writing fails, and the usage status for a bad command line. maxDepth is how deep nesting may go
// on the stack the caller runs this on, so the two must be chosen together.
int Main(const std::vector<std::string>& args, size_t maxDepth) {
  Request request;
  request.options.maxDepth = maxDepth;
  bool haveInput = false;
  bool optionsDone = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Acts at once, in the order of the arguments: "--help -x" prints the help, while "-x --help"
    // is a usage error.
    if (!optionsDone && arg == "--help") {
      std::cout << kUsage;
      PrintSymbols();
      return 0;
    }
    if (!optionsDone && arg == "--version") {
      std::cout << hexdelta::VersionLine(kTool) << '\n';
      return 0;
    }
    if (!optionsDone && arg == "-o") {
      if (i + 1 == args.size()) return UsageError("-o needs a file name");
      // Takes the next argument whatever it looks like, so "-o -d" writes to a file named -d and
      // does not disassemble.
      request.output = args[++i];
    } else if (!optionsDone && arg == "-m") {
      // An empty name is refused here because an empty map means that none was asked for; the
      // request would be dropped without a word.
      if (i + 1 == args.size() || args[i + 1].empty())
        return UsageError("-m needs a file name");
      request.map = args[++i];
    } else if (!optionsDone && arg == "-I") {
      if (i + 1 == args.size() || args[i + 1].empty())
        return UsageError("-I needs a folder");
      request.options.includeDirs.push_back(args[++i]);
    } else if (!optionsDone && arg == "--werror") {
      request.warningsFail = true;
    } else if (!optionsDone && arg == "-E") {
      request.expand = true;
    } else if (!optionsDone && arg == "-d") {
      request.disassemble = true;
    } else if (!optionsDone && arg == "--from-bf") {
      request.fromBrainfuck = true;
    } else if (!optionsDone && arg == "--every-lap") {
      request.options.everyLap = true;
    } else if (!optionsDone && arg == "--") {
      // Later arguments are inputs even when they begin with "-", which allows a source file named
      // like an option.
      optionsDone = true;
    } else if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option '" + arg + "'");
    } else if (haveInput) {
      return UsageError("only one input file, please");
    } else {
      // A separate flag records that an input was given, so an empty argument counts as one too
      // and a second is still refused.
      request.input = arg;
      haveInput = true;
    }
  }
  if (!haveInput) return UsageError("no input file");
  // Expansion yields text and no spans, so there would be nothing to put in a map.
  if (request.expand && (request.disassemble || request.fromBrainfuck ||
                         !request.map.empty())) {
    return UsageError("-E goes with none of -d, --from-bf and -m");
  }
  if (request.disassemble && !request.map.empty()) {
    return UsageError("-m makes a map of an assembly, not of -d");
  }
  if (request.fromBrainfuck && (request.disassemble || request.options.everyLap)) {
    return UsageError("--from-bf goes with neither -d nor --every-lap");
  }

  // Comes before any reading or writing, so a clash leaves the files as they were. The message has
  // already been printed when this returns false.
  if (!OutputsSpareEachOtherAndTheInput(request)) return hexdelta::kUsageStatus;

  std::string source;
  std::string err;
  if (!hexdelta::ReadInput(request.input, &source, &err)) {
    hexdelta::ReportError(kTool, err);
    return 1;
  }
  // Any byte is a comment to --from-bf, and -d reads a program's digits.
  if (!request.disassemble && !request.fromBrainfuck && !IsText(request.input, source)) {
    return 1;
  }
  std::string result;
  std::vector<hexdelta::SourceSpan> spans;
  request.options.sourcePath = request.input;
  // Added only after the options are parsed, so that it stands behind each -I folder whatever
  // their order on the command line.
  request.options.includeDirs.push_back(hexdelta::BundledLibraryFolder());
  // Disassembly takes just the source and gives no diagnostics, so -I, --every-lap and --werror
  // have no effect on it.
  if (request.disassemble) {
    result = hexdelta::Disassemble(source);
  } else {
    std::vector<hexdelta::AsmDiagnostic> errors;
    // Whichever of the three runs, its messages land in errors, and these may be warnings even
    // when it succeeds. Only translating and assembling fill spans, the two cases in which -m is
    // allowed.
    const bool done =
        request.fromBrainfuck ? hexdelta::TranslateBrainfuck(source, &result, &spans, &errors)
        : request.expand      ? hexdelta::ExpandSource(source, request.options, &result, &errors)
                              : hexdelta::Assemble(source, request.options, &result, &spans,
                                                   &errors);
    // Reports before deciding on failure, so the reasons are shown in either case.
    Report(request.input, errors);
    // Looks through the full list, so a warning that was counted but not shown still makes
    // --werror fail.
    const bool warned = std::any_of(errors.begin(), errors.end(), [](const auto& d) {
      return d.severity == hexdelta::AsmSeverity::kWarning;
    });
    // Returning before the first write is what keeps the promise that a failed run writes nothing.
    if (!done || (warned && request.warningsFail)) return 1;
  }
  // The program is written first and the map only if that worked. If the map then fails, the
  // status is 1 but the program has already been written.
  if (!hexdelta::WriteOutput(request.output, result, &err) ||
      (!request.map.empty() &&
       !hexdelta::WriteOutput(request.map,
                              hexdelta::FormatSourceMap(spans, request.input), &err))) {
    hexdelta::ReportError(kTool, err);
    return 1;
  }
  return 0;
}
// Carries the arguments and depth into RunMain and the exit status out, since a thread function
// takes and returns a single pointer.
struct Run {
  std::vector<std::string> args;
  size_t maxDepth = hexdelta::kDefaultMaxDepth;
  int status = 0;
};

// Has the signature pthread_create wants, and is also called directly when no thread could be
// started. The result goes into the Run, not into the returned pointer.
void* RunMain(void* data) {
  Run* run = static_cast<Run*>(data);
  // The catch has to be in here: an exception does not pass from a thread to the one that joins
  // it, but would end the program without this message and status.
  try {
    run->status = Main(run->args, run->maxDepth);
  } catch (const std::bad_alloc&) {
    hexdelta::ReportError(kTool, "out of memory");
    run->status = hexdelta::kOutOfMemoryStatus;
  }
  return nullptr;
}

// The walks over nested loops recurse, so the work runs on a stack that holds
// kToolMaxDepth levels with room to spare; it is reserved, and only what the
// levels use is ever touched.
constexpr size_t kStackBytes = size_t{1} << 30;

}  // namespace

int main(int argc, char** argv) {
  Run run;
  run.args.assign(argv + 1, argv + argc);
  pthread_attr_t attributes;
  pthread_t thread;
  // Set before the thread is created, as RunMain reads it as soon as it runs.
  run.maxDepth = hexdelta::kToolMaxDepth;
  // Kept apart from started because the attributes must be destroyed whenever they were
  // initialised, even if a later step failed.
  const bool initialised = pthread_attr_init(&attributes) == 0;
  // Each step runs only if the one before succeeded, so a thread is never started with a smaller
  // stack than the raised depth needs.
  const bool started = initialised &&
                       pthread_attr_setstacksize(&attributes, kStackBytes) == 0 &&
                       pthread_create(&thread, &attributes, RunMain, &run) == 0;
  if (started) {
    // The join keeps run, a local of this function, alive while the thread uses it, and makes sure
    // status is final before it is read below.
    pthread_join(thread, nullptr);
  } else {
    // Where no such stack can be had, this one holds the usual depth.
    run.maxDepth = hexdelta::kDefaultMaxDepth;
    RunMain(&run);
  }
  if (initialised) pthread_attr_destroy(&attributes);
  return run.status;
}
