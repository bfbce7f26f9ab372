// The "print" idiom: a quoted text written with ":".
#ifndef HEXDELTA_TOOLS_ASM_PRINT_TEXT_H_
#define HEXDELTA_TOOLS_ASM_PRINT_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "asm/syntax.h"

namespace hexdelta {

// Reads the double-quoted text that `rest` starts with, on one line: printable
// ASCII and the escapes \n \t \" \\ and \xHH. Gives the codes and the bytes
// taken; false with `err`, and `errorOffset` into `rest` where the fault is.
bool ReadQuotedText(std::string_view rest, std::vector<uint8_t>* codes, size_t* length,
                    size_t* errorOffset, std::string* err);

// The units that set the cell to each code in turn and write it with ":";
// the cell keeps the last code, or 0 for an empty text.
std::vector<AsmUnit> TextWriting(const std::vector<uint8_t>& codes, SourcePoint at);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_ASM_PRINT_TEXT_H_
