// The cells an assembler source names, for commands that take a NAME
// where they take an address.
#ifndef HEXDELTA_TOOLS_DEBUG_CELL_NAMES_H_
#define HEXDELTA_TOOLS_DEBUG_CELL_NAMES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "asm/assembler.h"

namespace hexdelta {

// The address of the cell `name` stands for. The source's own declarations
// of the name come first; only when it has none do a macro's own cells of
// that name count. Those declarations must all give one address, known
// where the run starts; else, and for a name never declared (with the
// closest declared one), false and `err` says why.
bool FindNamedCell(const std::vector<AsmCell>& cells, const std::string& name,
                   int64_t* address, std::string* err);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_DEBUG_CELL_NAMES_H_
