// Every example in the language guide is run, assembled or listed with the
// real tools, and must show exactly what the guide shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/opcodes.h"
#include "e2e_fixture.h"
#include "process.h"
#include "tools_test_util.h"

namespace hexdelta {
namespace {

// Holds the language guide and the man pages to what the real tools print. The guide's markdown is
// cut into fenced blocks, which are then walked in order: a program block sets the current
// program, an input block sets its input, and the blocks after them are compared with what the
// assembler, tracer or debugger writes for that pair. Block order therefore matters, because
// program, input and assembler messages carry over from one block to the next. Two further tests
// compare the guide's operation table with the opcode functions, and the man pages' examples with
// fresh runs.
struct Block {
  std::string kind;  // the fence's info string
  std::string text;
  int line = 0;
};

std::vector<Block> FencedBlocks(const std::string& markdown) {
  std::vector<Block> blocks;
  std::istringstream in(markdown);
  int number = 0;
  // Points into the vector, which is sound only because nothing is pushed while a block is open: a
  // fence met then closes the block instead.
  Block* open = nullptr;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.rfind("```", 0) == 0) {
      if (open == nullptr) {
        blocks.push_back({line.substr(3), "", number});
        open = &blocks.back();
      } else {
        open = nullptr;
      }
    } else if (open != nullptr) {
      open->text += line + "\n";
    }
  }
  return blocks;
}

// The guide shows output without the block's own last line end.
std::string Shown(const std::string& text) {
  // Block text ends every line with "\n", so a program that writes "22" is shown as "22\n" and
  // compared as "22". Output that itself ends in a line end needs an empty line before the closing
  // fence.
  return text.empty() ? text : text.substr(0, text.size() - 1);
}

class Guide : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's files.
    folder_ = std::filesystem::temp_directory_path() /
              ("hexdelta-guide-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    markdown_ = ReadFile(std::filesystem::path(HEXDELTA_DOCS_DIR) / "language.md");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  ProcessResult Tool(const char* executable, std::vector<std::string> arguments,
                     const std::string& input) {
    ProcessRequest request;
    request.executable = executable;
    request.arguments = std::move(arguments);
    request.input = input;
    return RunProcess(request);
  }

  ProcessResult TraceRun(const std::string& program, const std::string& input,
                         std::vector<std::string> options) {
    const std::filesystem::path file = folder_ / "program.hex";
    WriteFile(file, program);
    options.push_back("--max-steps");
    options.push_back("1000000");
    options.push_back(file.string());
    return Tool(HEXDELTA_TRACE, options, input);
  }

  // The session a "debug" block shows: its commands, the lines after the
  // prompt, given to hexdelta-debug --batch; what it writes after its first
  // line, which names the program's file.
  std::string DebugSession(const std::string& program, const std::string& input,
                           const std::string& session) {
    const std::filesystem::path file = folder_ / "debugged.hex";
    const std::filesystem::path lines = folder_ / "debugged.in";
    WriteFile(file, program);
    // The program's input goes through a file because standard input already carries the debugger
    // commands.
    WriteFile(lines, input);
    std::string commands;
    std::istringstream in(session);
    const std::string prompt = "(hxd) ";
    for (std::string line; std::getline(in, line);) {
      // Lines without the prompt are the debugger's answers. They are not sent, but the caller
      // compares them as part of the whole session.
      if (line.rfind(prompt, 0) == 0) commands += line.substr(prompt.size()) + "\n";
    }
    const ProcessResult r = Tool(
        HEXDELTA_DEBUG, {"--batch", "--input", lines.string(), file.string()}, commands);
    EXPECT_EQ(r.status, 0) << r.err;
    // With no line end in the output, find gives npos, and npos + 1 wraps to 0, so the whole
    // output is returned.
    return r.out.substr(r.out.find('\n') + 1);
  }

  std::filesystem::path folder_;
  std::string markdown_;
};

TEST_F(Guide, EveryExampleShowsWhatTheToolsDo) {
  const std::vector<Block> blocks = FencedBlocks(markdown_);
  const std::set<std::string> checks = {"output", "trace",  "disassembly", "summary",
                                        "counts", "error",  "debug"};
  std::string program;
  std::string input;
  std::string assemblyErrors;
  bool assembled = false;  // the last program block was assembly
  // Starts true so that the first program block does not report a missing check for a program
  // before it.
  bool checked = true;     // the current program has been checked
  int programLine = 0;
  int programs = 0;
  for (const Block& b : blocks) {
    SCOPED_TRACE(testing::Message() << "language.md line " << b.line);
    if (b.kind == "hda" || b.kind == "hexdelta" || b.kind == "bf") {
      const bool listingOfAssembly =
          b.kind == "hexdelta" && assembled && assemblyErrors.empty();
      if (listingOfAssembly) {
        EXPECT_EQ(b.text, program) << "the assembler's listing differs";
      } else {
        EXPECT_TRUE(checked) << "the program at line " << programLine
                             << " is checked by nothing";
        ++programs;
      }
      // A listing has just been compared with the assembler's output, which counts as a check; a
      // new program still needs one.
      checked = listingOfAssembly;
      programLine = b.line;
      // Input belongs to one program, so an input block must come after its program. It then
      // serves each later check until another input block replaces it.
      input.clear();
      assembled = b.kind == "hda";
      if (b.kind == "hexdelta") {
        program = b.text;
      } else {
        const std::vector<std::string> how =
            b.kind == "bf" ? std::vector<std::string>{"--from-bf", "-"}
                           : std::vector<std::string>{"-"};
        const ProcessResult r = Tool(HEXDELTA_ASM, how, b.text);
        program = r.out;
        // Errors, or the warnings of an assembly that was written all the same.
        assemblyErrors = r.err;
      }
      continue;
    }
    assembled = false;  // a listing stands right after its assembly
    if (b.kind == "input") {
      input = b.text;
      continue;
    }
    // "trace --watch 36,37": a kind, then the tracer's options for it.
    std::istringstream words(b.kind);
    std::string kind;
    words >> kind;
    std::vector<std::string> options;
    for (std::string w; words >> w;) options.push_back(w);
    if (checks.count(kind) == 0) continue;
    checked = true;
    if (kind == "error") {
      // The guide leaves out the file name: a shown "2:1: ..." must match "<stdin>:2:1: ..." from
      // the assembler, which read the source from standard input.
      std::string expected;
      std::istringstream lines(b.text);
      for (std::string line; std::getline(lines, line);)
        expected += "<stdin>:" + line + "\n";
      EXPECT_EQ(assemblyErrors, expected);
      continue;
    }
    // Warnings count here too, so a program that draws any message can be followed by an "error"
    // block but by none of the checks below. The assertion ends the whole test.
    ASSERT_EQ(assemblyErrors, "")
        << "the program at line " << programLine << " does not assemble";
    if (kind == "disassembly") {
      const std::filesystem::path file = folder_ / "listed.hex";
      WriteFile(file, program);
      EXPECT_EQ(Tool(HEXDELTA_ASM, {"-d", file.string()}, "").out, b.text);
      continue;
    }
    if (kind == "debug") {
      EXPECT_EQ(DebugSession(program, input, b.text), b.text);
      continue;
    }
    // These two kinds are also tracer flags; "output" and "trace" add none of their own.
    if (kind == "summary" || kind == "counts") options.push_back("--" + kind);
    const bool breaks =
        std::find(options.begin(), options.end(), "--break") != options.end();
    const ProcessResult r = TraceRun(program, input, options);
    // A run given --break is expected to exit with status 7, any other with 0.
    EXPECT_EQ(r.status, breaks ? 7 : 0) << r.err;
    if (kind == "output") {
      EXPECT_EQ(r.out, Shown(b.text));
    } else {
      EXPECT_EQ(r.err, b.text);
    }
  }
  // The loop checks a program only when the next one begins, so the last needs this.
  EXPECT_TRUE(checked) << "the program at line " << programLine
                       << " is checked by nothing";
  EXPECT_GE(programs, 10) << "the guide's examples were not found";
}

TEST_F(Guide, OperationTableMatchesTheMachine) {
  std::set<int> seen;
  std::istringstream in(markdown_);
  for (std::string line; std::getline(in, line);) {
    // Rows like "| 2 | `+` | add 1 to the cell |".
    const size_t bar = line.find(" | `");
    // In "| 2 | `+` | add", bar is 3, the symbol is at bar + 4 = 7 and "` |" starts at 8. The
    // length test comes before compare, which throws if its start lies past the end of the line.
    if (line.rfind("| ", 0) != 0 || bar == std::string::npos || bar + 6 > line.size() ||
        line.compare(bar + 5, 3, "` |") != 0) {
      continue;
    }
    const std::string number = line.substr(2, bar - 2);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const int opcode = std::stoi(number);
    // Must stop the test before the opcode is used for the lookup below.
    ASSERT_LT(opcode, kOpcodeCount);
    EXPECT_EQ(line[bar + 4], OpcodeSymbol(opcode)) << line;
    EXPECT_TRUE(seen.insert(opcode).second) << "opcode " << opcode << " twice";
  }
  // Numbers are below kOpcodeCount and not repeated, so this size means that every opcode has a
  // row.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kOpcodeCount));
}

// The man pages carry the same version as the tools, and their examples hold.
TEST_F(Guide, ManPageExamplesHold) {
  const std::filesystem::path man = std::filesystem::path(HEXDELTA_DOCS_DIR) / "man";
  for (const char* page :
       {"hexdelta.1", "hexdelta-asm.1", "hexdelta-trace.1", "hexdelta-run.1"}) {
    EXPECT_NE(ReadFile(man / page).find("\"hexdelta " HEXDELTA_VERSION "\""),
              std::string::npos)
        << page;
  }
  const std::string asmPage = ReadFile(man / "hexdelta-asm.1");
  const ProcessResult assembled = Tool(HEXDELTA_ASM, {"-"}, "+2 . . halt\n");
  EXPECT_NE(asmPage.find("\n" + assembled.out), std::string::npos) << assembled.out;
  const std::string tracePage = ReadFile(man / "hexdelta-trace.1");
  const ProcessResult traced = TraceRun("2050f0", "", {});
  // The page shows the trace, from standard error, ahead of the program's own output, so the two
  // captured streams are joined in that order.
  EXPECT_NE(
      tracePage.find("$ hexdelta-trace adds.hex\n" + traced.err + traced.out + "\n"),
      std::string::npos)
      << traced.err;
  const std::string runPage = ReadFile(man / "hexdelta-run.1");
  const std::filesystem::path adds = folder_ / "adds.hex";
  WriteFile(adds, "2050f0");
  const ProcessResult ran = Tool(HEXDELTA_RUN, {adds.string()}, "");
  EXPECT_NE(runPage.find("$ hexdelta-run adds.hex\n" + ran.out + "\n"), std::string::npos)
      << ran.out;
  const ProcessResult tape = Tool(HEXDELTA_RUN, {adds.string(), "--tape", "32:47"}, "");
  // The shown command discards standard output, so only the tape on standard error is looked for.
  EXPECT_NE(runPage.find("$ hexdelta-run adds.hex --tape 32:47 >/dev/null\n" + tape.err),
            std::string::npos)
      << tape.err;
}

}  // namespace
}  // namespace hexdelta
