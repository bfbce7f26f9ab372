/*
 * Looks a name up among the declared cells in one pass, collecting addresses in sets so that
 * declarations giving the same address count once. A cell whose full name is longer than its shown
 * one belongs to a macro. One matching cell without an address outweighs the known ones. Shown
 * names are gathered along the way for the suggestion.
 */
#include "cell_names.h"

#include <set>
#include <string_view>

#include "asm/suggest.h"
#include "asm/syntax.h"

namespace hexdelta {

bool FindNamedCell(const std::vector<AsmCell>& cells, const std::string& name,
                   int64_t* address, std::string* err) {
  std::set<int64_t> own;
  std::set<int64_t> inMacros;
  bool lost = false;
  bool ownFound = false;
  std::vector<std::string_view> known;
  for (const AsmCell& cell : cells) {
    const std::string_view shown = ShownName(cell.name);
    known.push_back(shown);
    if (shown != name) continue;
    const bool isOwn = shown.size() == cell.name.size();
    if (isOwn && !ownFound) {
      ownFound = true;
      lost = false;  // the macros' cells of the name no longer count
    }
    // By now a source declaration has set ownFound, so this skips just a macro's cell that follows
    // one.
    if (isOwn != ownFound) continue;
    if (!cell.address) {
      lost = true;
    } else {
      (isOwn ? own : inMacros).insert(*cell.address);
    }
  }
  const std::set<int64_t>& found = ownFound ? own : inMacros;
  if (lost) {
    *err = name + " is declared where the data pointer's place is not known; give its address";
    return false;
  }
  if (found.size() == 1) {
    *address = *found.begin();
    return true;
  }
  if (found.empty()) {
    const std::string meant = ClosestWord(name, known);
    *err = "no cell named " + name + (meant.empty() ? "" : "; did you mean '" + meant + "'?");
    return false;
  }
  std::string addresses;
  for (const int64_t a : found) addresses += (addresses.empty() ? "" : ", ") + std::to_string(a);
  *err = name + " names more than one cell (" + addresses + "); give its address";
  return false;
}

}  // namespace hexdelta
