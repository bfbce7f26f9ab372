// What the two tools share on their command lines: files, messages, version.
#ifndef HEXDELTA_TOOLS_CLI_CLI_H_
#define HEXDELTA_TOOLS_CLI_CLI_H_

#include <string>

namespace hexdelta {

inline constexpr int kUsageStatus = 2;

// The whole file, or standard input for "-". Relative paths resolve against
// the current directory.
bool ReadInput(const std::string& path, std::string* bytes, std::string* err);
// Replaces the file, or writes standard output for "-" or an empty path.
bool WriteOutput(const std::string& path, const std::string& bytes, std::string* err);

// "NAME: message" and a line end on standard error.
void ReportError(const char* tool, const std::string& message);

std::string VersionLine(const char* tool);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_CLI_CLI_H_
