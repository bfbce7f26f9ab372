// The source loader and the program driver.
#ifndef HEXDELTA_DRIVER_DRIVER_H_
#define HEXDELTA_DRIVER_DRIVER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "core/machine.h"

namespace hexdelta {

// Decoding state carried from one block of source bytes to the next.
struct SourceDecoder {
  int32_t inComment = 0;  // 1 between two "/"
};

// Appends the nibbles of `size` source bytes to `digits` (no spare cells).
void DecodeSourceBytes(SourceDecoder& decoder, const uint8_t* bytes, size_t size,
                       std::vector<Nibble>* digits);
// Gives `program` its final form from the decoded digits: the digits and the
// spare zero cells, or one zero cell when there are none.
void FinishProgram(std::vector<Nibble> digits, ProgramCode* program);
// Decodes a whole source held in memory.
ProgramCode LoadSourceFromMemory(std::string_view bytes);

// Reads and decodes the file at `sourcePath` ("\" taken as "/"). False when it
// cannot be opened: empty path, "::" in it, missing, a directory, unreadable.
// Reads to the true end of the data, whatever size the file had at opening.
bool LoadSource(const std::string& sourcePath, ProgramCode* program);

// The folder that holds `executablePath`: text before its last "/" ("\" taken
// as "/"), keeping that "/" when ":" stands before it; empty without "/".
std::string ProgramFolder(std::string executablePath);

// Makes the folder of the running executable the current directory; a
// failure is silent.
void EnterProgramFolder();

// The whole run of the interpreter for the argument list; ends the process.
[[noreturn]] void InterpreterMain(const std::vector<std::string>& arguments,
                                  Console& console);

}  // namespace hexdelta

#endif  // HEXDELTA_DRIVER_DRIVER_H_
