/*
 * Ties each point of assembly text to its file and macro expansion, finds and loads included
 * files, and turns raw diagnostics into the list to show. MainSource has to come first, as it
 * fills index 0 of the tables; AddIncludedFile then appends to them in step. A point's `place`
 * indexes `places`, and `from` leads outwards from there, which is how CallSite, MainLines and
 * Resolved trace calls.
 */
#include "asm/source_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

namespace hexdelta {
namespace {

// An empty result makes FindInclude try the bare name, so for "-" or no path the search starts in
// the current directory.
std::string FolderOf(const std::string& path) {
  if (path.empty() || path == "-") return "";
  return std::filesystem::path(path).parent_path().string();
}

// The error code keeps a path that cannot be examined from throwing: it counts as no file.
bool IsFile(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

AsmSources MainSource(std::string_view text, const AsmOptions& options) {
  AsmSources sources;
  sources.names.emplace_back(options.sourcePath);
  sources.texts.emplace_back(text);
  // Place 0 keeps its defaults, file 0 and no expansion, so a walk along `from` ends there.
  sources.places.emplace_back();
  sources.filePlaces.push_back(0);
  sources.mainFolder = FolderOf(options.sourcePath);
  sources.includeDirs = options.includeDirs;
  return sources;
}

bool FindInclude(const AsmSources& sources, int32_t includingFile, const std::string& name,
                 std::string* path, std::string* err) {
  const std::filesystem::path wanted(name);
  std::vector<std::string> folders;
  folders.push_back(includingFile == 0
                        ? sources.mainFolder
                        : FolderOf(sources.names[static_cast<size_t>(includingFile)]));
  // An absolute name skips the include folders, and joining it to the first folder gives the name
  // itself.
  if (wanted.is_relative()) {
    folders.insert(folders.end(), sources.includeDirs.begin(), sources.includeDirs.end());
  }
  for (const std::string& folder : folders) {
    const std::filesystem::path candidate =
        folder.empty() ? wanted : std::filesystem::path(folder) / wanted;
    // Normalising works on the text alone: "lib/../a" becomes "a", but symbolic links are not
    // followed.
    if (IsFile(candidate)) {
      *path = candidate.lexically_normal().string();
      return true;
    }
  }
  *err = "cannot find the file '" + name + "' to include";
  return false;
}

int32_t AddIncludedFile(AsmSources* sources, const std::string& path, SourcePoint from,
                        std::string* err) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // An empty file passes: copying no characters marks `text` as failed, not `in`. On failure the
  // tables are still untouched.
  if (!in || in.bad()) {
    *err = "cannot read the file '" + path + "'";
    return -1;
  }
  // Both indexes are taken before anything is appended. They can differ, since expansions have
  // places too: with one file and three places, the new file is 1 and its place 3.
  const auto file = static_cast<int32_t>(sources->names.size());
  const auto place = static_cast<int32_t>(sources->places.size());
  sources->names.push_back(path);
  sources->texts.push_back(std::move(text).str());
  SourcePlace own;
  own.file = file;
  own.from = from;
  sources->places.push_back(own);
  sources->filePlaces.push_back(place);
  return place;
}

SourcePoint CallSite(const AsmSources& sources, SourcePoint at) {
  while (sources.places[static_cast<size_t>(at.place)].expansion) {
    at = sources.places[static_cast<size_t>(at.place)].from;
  }
  return at;
}

std::vector<int> MainLines(const AsmSources& sources) {
  // A place is entered from one made before it, so one pass in order does,
  // where walking each chain of calls again would take its depth each time.
  std::vector<int> lines(sources.places.size(), 0);
  for (size_t place = 1; place < lines.size(); ++place) {
    const SourcePoint from = sources.places[place].from;
    lines[place] = from.place == 0 ? from.line : lines[static_cast<size_t>(from.place)];
  }
  return lines;
}

std::vector<AsmDiagnostic> Resolved(const AsmSources& sources,
                                    const std::vector<AsmDiagnostic>& diagnostics) {
  std::vector<AsmDiagnostic> resolved;
  // A mistake in a macro's body is told once, however often it is called.
  std::set<std::tuple<int32_t, int, int, std::string>> told;
  bool skipping = false;  // the notes of a diagnostic told before
  for (const AsmDiagnostic& d : diagnostics) {
    AsmDiagnostic shown = d;
    const SourcePlace* place = &sources.places[static_cast<size_t>(d.place)];
    if (d.severity != AsmSeverity::kNote) {
      // The key holds the file, not the place, because each expansion has its own place. A note
      // leaves `skipping` alone, so notes must directly follow their diagnostic.
      skipping = !told.emplace(place->file, d.line, d.column, d.message).second;
    }
    if (skipping) continue;
    shown.file = place->file == 0 ? "" : sources.names[static_cast<size_t>(place->file)];
    resolved.push_back(shown);
    if (d.severity == AsmSeverity::kNote) continue;
    // Goes from the innermost call outwards and stops at a file's own text, so includes get no
    // note. `place` moves before the file is named, as the note stands where the call is.
    while (place->expansion) {
      const SourcePoint from = place->from;
      AsmDiagnostic note = DiagnosticAt(
          from, "in the macro '" + place->macro + "' called here", AsmSeverity::kNote);
      place = &sources.places[static_cast<size_t>(from.place)];
      note.file = place->file == 0 ? "" : sources.names[static_cast<size_t>(place->file)];
      resolved.push_back(note);
    }
  }
  // In line order, each with its notes after it.
  std::vector<std::vector<AsmDiagnostic>> groups;
  for (AsmDiagnostic& d : resolved) {
    if (d.severity != AsmSeverity::kNote || groups.empty()) groups.emplace_back();
    groups.back().push_back(std::move(d));
  }
  // Files sort by index, the main source first. Being stable, the sort keeps the reported order at
  // equal points.
  std::stable_sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) {
    const auto key = [&](const AsmDiagnostic& d) {
      return std::make_tuple(sources.places[static_cast<size_t>(d.place)].file, d.line,
                             d.column);
    };
    return key(a.front()) < key(b.front());
  });
  // Warnings wait until the errors are fixed: what they see may be one.
  const bool failed = ErrorCount(diagnostics) != 0;
  resolved.clear();
  for (std::vector<AsmDiagnostic>& group : groups) {
    // The first entry decides for its group, so a dropped warning takes its notes along.
    if (failed && group.front().severity == AsmSeverity::kWarning) continue;
    for (AsmDiagnostic& d : group) resolved.push_back(std::move(d));
  }
  return resolved;
}

size_t ErrorCount(const std::vector<AsmDiagnostic>& diagnostics) {
  return static_cast<size_t>(
      std::count_if(diagnostics.begin(), diagnostics.end(),
                    [](const AsmDiagnostic& d) { return d.severity == AsmSeverity::kError; }));
}

AsmDiagnostic DiagnosticAt(SourcePoint at, std::string message, AsmSeverity severity) {
  AsmDiagnostic d;
  d.line = at.line;
  d.column = at.column;
  d.message = std::move(message);
  d.severity = severity;
  d.place = at.place;
  return d;
}

}  // namespace hexdelta
