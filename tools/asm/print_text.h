// The "print" idiom: a quoted text written with ":" from a cleared cell.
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

// The units that clear the cell ("while - end") and then write each code with
// ":", reaching it from the code before by the shorter of "+" and "-".
std::vector<AsmUnit> TextWriting(const std::vector<uint8_t>& codes, SourcePoint at);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_ASM_PRINT_TEXT_H_
