// What the tools share on their command lines: files, messages, version.
#ifndef HEXDELTA_TOOLS_CLI_CLI_H_
#define HEXDELTA_TOOLS_CLI_CLI_H_

#include <cstdint>
#include <string>
#include <vector>

namespace hexdelta {

// Exit statuses of a tool's own failures, the same for every tool; those of
// how a run ended are in ending/run_ending.h.
inline constexpr int kLoadFailureStatus = 1;
inline constexpr int kUsageStatus = 2;
inline constexpr int kOutOfMemoryStatus = 3;

// The whole file, or standard input for "-". Relative paths resolve against
// the current directory.
bool ReadInput(const std::string& path, std::string* bytes, std::string* err);
// Replaces the file, or writes standard output for "-" or an empty path.
bool WriteOutput(const std::string& path, const std::string& bytes, std::string* err);

// True when both paths name one existing file, however each is written.
bool SameFile(const std::string& a, const std::string& b);
// The same, or, where neither exists yet, both written to one place.
bool SamePlace(const std::string& a, const std::string& b);

// "NAME: message" and a line end on standard error.
void ReportError(const char* tool, const std::string& message);
// The message, a pointer to --help, and the status of a wrong command line.
int UsageError(const char* tool, const std::string& message);

// An argument read as an option: "--name=value" split at its first "=", so
// that an option takes its value attached or as the next argument.
struct OptionArgument {
  std::string name;  // the whole argument when no value is attached
  bool attached = false;
  std::string value;  // after the "=", when attached
};
OptionArgument SplitOption(const std::string& arg);

// The value of `option`, read from args[*i]: the attached one, or the next
// argument, which *i then moves to. False when there is none.
bool OptionValue(const OptionArgument& option, const std::vector<std::string>& args,
                 size_t* i, std::string* value);

// Takes an argument that none of the tool's options claimed as the one
// program its command line names. False, with the message for UsageError,
// for an unknown option or a second program.
bool TakeProgramArgument(const std::string& arg, std::string* program, bool* named,
                         std::string* err);

std::string VersionLine(const char* tool);
// --help writes the usage and --version the version line on standard output,
// as every tool answers them: the status to end with, or -1 for any other
// argument.
int AnswerHelpOrVersion(const std::string& name, const char* usage, const char* tool);

// The assembler's bundled library, which includes find last: beside an
// installed tool, else in the tree it was built from.
std::string BundledLibraryFolder();

// A whole number above 0 that fits in 64 bits.
bool ParseCount(const std::string& text, uint64_t* value);
// A signed whole number that fits in 64 bits.
bool ParseAddress(const std::string& text, int64_t* value);
// "A:B" with A <= B, both addresses.
bool ParseAddressRange(const std::string& text, int64_t* first, int64_t* last);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_CLI_CLI_H_
