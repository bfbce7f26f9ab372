// hexdelta-debug: runs a program under control, forward and back. Commands
// come from the terminal, -x FILE or a standard input that is not a
// terminal; the debugger's lines and the program's output share standard
// output, errors go to standard error, one line each.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "asm/source_map.h"
#include "cli/cli.h"
#include "cli/console_tool.h"
#include "console/write_all.h"
#include "debug_options.h"
#include "debugger.h"
#include "driver/driver.h"
#include "ending/run_ending.h"
#include "line_source.h"

namespace {

constexpr char kTool[] = "hexdelta-debug";
constexpr char kPrompt[] = "(hxd) ";

// The handler does no more than set a flag, and volatile sig_atomic_t is a type the language lets
// it write; pauseRequested reads the flag and clears it.
volatile std::sig_atomic_t interrupted = 0;
void NoteInterrupt(int /*signal*/) { interrupted = 1; }

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Included files get their texts, and the names of those beside the source
// are cut to the part below its folder, as an include writes them.
void ShowIncludedFiles(const std::string& sourcePath, hexdelta::SourceLines* lines) {
  const size_t slash = sourcePath.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : sourcePath.substr(0, slash + 1);
  for (size_t i = 0; i < lines->included.size(); ++i) {
    std::string& name = lines->included[i];
    std::string text;
    std::string err;
    // Reading comes before the cut, because the cut name may no longer resolve from the current
    // directory. For "dir/prog.hda" the folder is "dir/", and "dir/lib/x.hda" becomes "lib/x.hda";
    // a file outside it keeps its name. One that cannot be read is left without text.
    if (hexdelta::ReadInput(name, &text, &err)) hexdelta::SetIncludedText(lines, i, text);
    if (!folder.empty() && name.compare(0, folder.size(), folder) == 0) {
      name.erase(0, folder.size());
    }
  }
}

// Takes one of two paths: a .hda source is assembled and its spans become the line table, while
// any other file is loaded as it is, takes its lines from its comments and leaves `cells` alone.
bool LoadProgram(const std::string& path, hexdelta::ProgramCode* program,
                 hexdelta::SourceLines* lines, std::vector<hexdelta::AsmCell>* cells) {
  std::string text;
  std::string err;
  if (path == "-") {
    hexdelta::ReportError(kTool, "the program must be a file: standard input carries the commands");
    return false;
  }
  if (!hexdelta::ReadInput(path, &text, &err)) {
    hexdelta::ReportError(kTool, err);
    return false;
  }
  if (!EndsWith(path, ".hda")) {
    *program = hexdelta::LoadSourceFromMemory(text);
    *lines = hexdelta::SourceLinesFromComments(text);
    return true;
  }
  std::string digits;
  std::vector<hexdelta::SourceSpan> spans;
  std::vector<hexdelta::AsmDiagnostic> errors;
  hexdelta::AsmOptions options;
  options.sourcePath = path;  // includes start from its folder
  options.includeDirs.push_back(hexdelta::BundledLibraryFolder());
  if (!hexdelta::Assemble(text, options, &digits, &spans, cells, &errors)) {
    // Diagnostics mix warnings with errors, so the first real error is the one shown, not a
    // warning that happens to come before it.
    const auto first = std::find_if(errors.begin(), errors.end(), [](const auto& e) {
      return e.severity == hexdelta::AsmSeverity::kError;
    });
    const hexdelta::AsmDiagnostic& shown = first != errors.end() ? *first : errors.front();
    hexdelta::ReportError(kTool, hexdelta::DiagnosticLine(path, shown));
    return false;
  }
  // What the assembler warns of is said once, before the session starts.
  for (const hexdelta::AsmDiagnostic& warning : errors) {
    const std::string line = hexdelta::DiagnosticLine(path, warning) + "\n";
    hexdelta::WriteAll(2, line.data(), line.size());
  }
  *program = hexdelta::LoadSourceFromMemory(digits);
  if (!hexdelta::SourceLinesFromMap(hexdelta::FormatSourceMap(spans, path), text, lines,
                                    &err)) {
    return false;
  }
  ShowIncludedFiles(path, lines);
  return true;
}

// Standard output, shared by the program and the debugger: a line of the
// debugger's starts on a line of its own.
struct SharedOutput {
  bool programLineOpen = false;
  bool failed = false;
};

// Wires the output and input hooks, queues the command sources, then starts the session and feeds
// it lines until quit, the end of the sources or a failed write. The hooks hold references to
// locals of this function, so the session must not be used after it returns.
int Debug(const hexdelta::DebugRequest& request) {
  auto debugger = std::make_unique<hexdelta::Debugger>();
  hexdelta::Debugger& d = *debugger;
  hexdelta::ProgramCode program;
  if (!LoadProgram(request.program, &program, &d.lines, &d.cells)) return hexdelta::kLoadFailureStatus;
  d.programName = request.program;

  SharedOutput out;
  auto endProgramLine = [&out] {
    if (out.programLineOpen && !out.failed) out.failed = !hexdelta::WriteAll(1, "\n", 1);
    out.programLineOpen = false;
  };
  d.say = [&](const std::string& text) {
    endProgramLine();
    const std::string line = text + "\n";
    if (!out.failed) out.failed = !hexdelta::WriteAll(1, line.data(), line.size());
  };
  // A failed write here is not noted in `out`: losing standard error does not end the session,
  // while losing standard output does.
  d.complain = [&](const std::string& text) {
    endProgramLine();
    const std::string line = text + "\n";
    hexdelta::WriteAll(2, line.data(), line.size());
  };
  d.session.io.sink = [&out](const uint8_t* bytes, size_t size) {
    if (out.failed || !hexdelta::WriteAll(1, bytes, size)) {
      out.failed = true;
      return false;
    }
    out.programLineOpen = bytes[size - 1] != '\n';
    return true;
  };

  // Opened even with an input file, as commands may come from it too. Without one, the program's
  // reads and the commands draw on this same source, so one LineSource has to serve both.
  hexdelta::LineSource terminal = hexdelta::OpenLineSource(0);
  if (request.inputFile.empty()) {
    d.session.io.liveInput = [&terminal](std::string* bytes) {
      hexdelta::ReadProgramLine(terminal, bytes);
    };
  } else {
    const int fd = hexdelta::OpenInputFile(kTool, request.inputFile);
    if (fd < 0) return hexdelta::kLoadFailureStatus;
    d.session.io.liveInput = [fd](std::string* bytes) {
      char block[1 << 16];
      ssize_t n = 0;
      do {
        // Takes up to 65536 bytes a call and tries again when a signal breaks in; at the end of
        // the file nothing is appended.
        n = ::read(fd, block, sizeof block);
      } while (n < 0 && errno == EINTR);
      if (n > 0) bytes->append(block, static_cast<size_t>(n));
    };
  }
  hexdelta::LineSource file;
  std::vector<hexdelta::LineSource*> commands;
  if (!request.commandFile.empty()) {
    const int fd = hexdelta::OpenInputFile(kTool, request.commandFile);
    if (fd < 0) return hexdelta::kLoadFailureStatus;
    file.fd = fd;
    commands.push_back(&file);
  }
  const bool fromTerminal = !request.batch && ::isatty(0) == 1;
  if (fromTerminal) {
    // Ctrl-C stops a run, as in gdb, and the session goes on.
    std::signal(SIGINT, NoteInterrupt);
    d.session.pauseRequested = [] {
      const bool asked = interrupted != 0;
      interrupted = 0;
      return asked;
    };
  }
  // The command file comes first and standard input after it. Batch mode leaves standard input out
  // only when there is a file, else the run would have no commands at all.
  if (!request.batch || request.commandFile.empty()) commands.push_back(&terminal);

  hexdelta::SessionOptions options;
  // Mebibytes to bytes: 64 << 20 is 67108864.
  options.checkpointBudget = request.checkpointMebibytes << 20;
  hexdelta::StartSession(d.session, std::move(program), options);
  d.say(std::filesystem::path(request.program).filename().string() + ": " +
        std::to_string(d.session.program.codeLength) +
        " digits, at step 0");
  try {
    bool going = true;
    for (size_t i = 0; going && i < commands.size(); ++i) {
      hexdelta::LineSource& source = *commands[i];
      const bool live = fromTerminal && &source == &terminal;
      std::string line;
      for (;;) {
        if (live && !source.editing) {
          endProgramLine();
          hexdelta::WriteAll(1, kPrompt, sizeof kPrompt - 1);
        }
        if (!hexdelta::ReadCommandLine(source, kPrompt, &line)) break;
        if (live && line.empty()) line = d.lastCommand;  // as gdb does
        // At the terminal an empty line has become the last command by now, but one of blanks only
        // is skipped and repeats nothing. Skipped lines do not reach lastCommand, so a later empty
        // line still repeats the command before them.
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;  // blank, or a note
        // Commands not typed at the live prompt are echoed after it, so the output reads like a
        // typed session.
        if (!live) d.say(kPrompt + line);
        d.lastCommand = line;
        if (!hexdelta::RunCommand(d, line)) {
          // Quit clears `going` as well, so sources still queued are not read; the end of one
          // source only moves on to the next.
          going = false;
          break;
        }
        if (out.failed) break;
      }
      if (out.failed) break;
    }
  } catch (const hexdelta::SessionConsoleFailure&) {
    out.failed = true;
  }
  if (out.failed) {
    hexdelta::ReportError(kTool, "cannot write standard output");
    return hexdelta::kWriteFailureStatus;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that has gone away is a failed write, not a reason to die.
  std::signal(SIGPIPE, SIG_IGN);
  // Must come before any file is opened, or an input file could land on number 0 and be read as
  // the commands.
  hexdelta::HoldClosedStandardStreams();
  hexdelta::DebugRequest request;
  const int parsed =
      hexdelta::ParseDebugArguments(std::vector<std::string>(argv + 1, argv + argc), &request);
  if (parsed >= 0) return parsed;
  try {
    return Debug(request);
  } catch (const std::bad_alloc&) {
    hexdelta::ReportError(kTool, "out of memory");
    return hexdelta::kOutOfMemoryStatus;
  }
}
