// The debugger's files as a process: a folder named where a file is wanted
// is refused as a missing file is, with one line and status 1; what the
// assembler warns of is said as the assembler says it; a long option takes
// its value attached with "=" too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process.h"
#include "scratch_folder.h"

namespace hexdelta {
namespace {

struct FolderCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* err;
};

class DebuggerFolder : public ScratchFolder, public testing::WithParamInterface<FolderCase> {};

TEST_P(DebuggerFolder, IsRefusedAsAMissingFileIs) {
  Put("p.hex", "495a6110f0");
  std::vector<std::string> arguments = GetParam().arguments;
  arguments.insert(arguments.end(), {"--batch", "p.hex"});
  const ProcessResult r = Tool(HEXDELTA_DEBUG, arguments, "continue\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DebuggerFolder,
    testing::Values(FolderCase{"Input", {"--input", "."},
                               "hexdelta-debug: cannot open .: Is a directory\n"},
                    FolderCase{"Commands", {"-x", "."},
                               "hexdelta-debug: cannot open .: Is a directory\n"}),
    [](const auto& p) { return std::string(p.param.name); });

// Without a standard input, no command comes: the --input file opened in
// its place must not be read as commands.
TEST_F(ScratchFolder, DebuggerWithoutStandardInputTakesNoCommandsFromTheInput) {
  Put("p.hex", "499acf0f");  // reads a line, writes it, halts
  Put("in.txt", "continue\n");
  ProcessRequest request;
  request.executable = HEXDELTA_DEBUG;
  request.arguments = {"--batch", "--input", "in.txt", "p.hex"};
  request.workingDirectory = folder_.string();
  request.stdinKind = StdinKind::kClosed;
  const ProcessResult r = RunProcess(request);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "p.hex: 8 digits, at step 0\n");
  EXPECT_EQ(r.err, "");
}

struct WarningCase {
  const char* name;
  const char* source;
};

class DebuggerAssemblyWarnings : public ScratchFolder,
                                 public testing::WithParamInterface<WarningCase> {};

// The debugger says what the assembler warns of, as the assembler says it,
// once however many commands follow.
TEST_P(DebuggerAssemblyWarnings, AreSaidOnceAsTheAssemblerSaysThem) {
  Put("w.hda", GetParam().source);
  const ProcessResult assembled = Tool(HEXDELTA_ASM, {"w.hda"}, "");
  ASSERT_EQ(assembled.status, 0);
  const ProcessResult r = Tool(HEXDELTA_DEBUG, {"--batch", "w.hda"}, "step\nstep\nstep\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, assembled.err);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DebuggerAssemblyWarnings,
    testing::Values(WarningCase{"None", "+ halt\n"}, WarningCase{"Two", "+ while : end\n"},
                    WarningCase{"WithANote", "macro m\n  [ >\nend\n+\nm\nm\nhalt\n"}),
    [](const auto& p) { return std::string(p.param.name); });

struct AttachedCase {
  const char* name;
  std::vector<std::string> attached;
  std::vector<std::string> apart;
};

class DebuggerAttachedValue : public ScratchFolder,
                              public testing::WithParamInterface<AttachedCase> {};

// --option=VALUE is the same session as --option VALUE.
TEST_P(DebuggerAttachedValue, IsTheValueGivenApart) {
  Put("p.hex", "499acf0f");  // reads a number, writes it, halts
  Put("in.txt", "7\n");
  const std::string commands = "continue\n";
  std::vector<std::string> attached = GetParam().attached;
  std::vector<std::string> apart = GetParam().apart;
  attached.insert(attached.end(), {"--batch", "p.hex"});
  apart.insert(apart.end(), {"--batch", "p.hex"});
  const ProcessResult withEquals = Tool(HEXDELTA_DEBUG, attached, commands);
  const ProcessResult withSpace = Tool(HEXDELTA_DEBUG, apart, commands);
  EXPECT_EQ(withEquals.status, 0);
  EXPECT_EQ(withEquals.status, withSpace.status);
  EXPECT_EQ(withEquals.out, withSpace.out);
  EXPECT_EQ(withEquals.err, withSpace.err);
  EXPECT_NE(withEquals.out.find("\n7\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DebuggerAttachedValue,
    testing::Values(
        AttachedCase{"Input", {"--input=in.txt"}, {"--input", "in.txt"}},
        AttachedCase{"CheckpointMemory",
                     {"--input=in.txt", "--checkpoint-memory=1"},
                     {"--input", "in.txt", "--checkpoint-memory", "1"}}),
    [](const auto& p) { return std::string(p.param.name); });

struct RefusedCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* firstLine;
};

class DebuggerRefusedOption : public ScratchFolder,
                              public testing::WithParamInterface<RefusedCase> {};

TEST_P(DebuggerRefusedOption, IsAWrongCommandLine) {
  Put("p.hex", "499acf0f");
  std::vector<std::string> arguments = GetParam().arguments;
  arguments.push_back("p.hex");
  const ProcessResult r = Tool(HEXDELTA_DEBUG, arguments, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, std::string(GetParam().firstLine) + "Try 'hexdelta-debug --help'.\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, DebuggerRefusedOption,
    testing::Values(
        RefusedCase{"FlagWithAValue", {"--batch=yes"},
                    "hexdelta-debug: --batch takes no value\n"},
        RefusedCase{"EmptyAttachedInput", {"--input="},
                    "hexdelta-debug: --input needs a file name\n"},
        RefusedCase{"AttachedCheckpointMemoryNotANumber", {"--checkpoint-memory=lots"},
                    "hexdelta-debug: --checkpoint-memory takes a whole number of MiB from 1 "
                    "to 1048576\n"},
        RefusedCase{"UnknownAttached", {"--engine=plain"},
                    "hexdelta-debug: unknown option '--engine=plain'\n"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace hexdelta
