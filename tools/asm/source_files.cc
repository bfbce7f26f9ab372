#include "asm/source_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace hexdelta {
namespace {

std::string FolderOf(const std::string& path) {
  if (path.empty() || path == "-") return "";
  return std::filesystem::path(path).parent_path().string();
}

bool IsFile(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

AsmSources MainSource(std::string_view text, const AsmOptions& options) {
  AsmSources sources;
  sources.names.emplace_back(options.sourcePath);
  sources.texts.emplace_back(text);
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
  if (wanted.is_relative()) {
    folders.insert(folders.end(), sources.includeDirs.begin(), sources.includeDirs.end());
  }
  for (const std::string& folder : folders) {
    const std::filesystem::path candidate =
        folder.empty() ? wanted : std::filesystem::path(folder) / wanted;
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
  if (!in || in.bad()) {
    *err = "cannot read the file '" + path + "'";
    return -1;
  }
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

int MainLine(const AsmSources& sources, SourcePoint at) {
  while (at.place != 0) at = sources.places[static_cast<size_t>(at.place)].from;
  return at.line;
}

std::vector<AsmDiagnostic> Resolved(const AsmSources& sources,
                                    const std::vector<AsmDiagnostic>& diagnostics) {
  std::vector<AsmDiagnostic> resolved;
  for (const AsmDiagnostic& d : diagnostics) {
    AsmDiagnostic shown = d;
    const SourcePlace* place = &sources.places[static_cast<size_t>(d.place)];
    shown.file = place->file == 0 ? "" : sources.names[static_cast<size_t>(place->file)];
    resolved.push_back(shown);
    if (d.severity == AsmSeverity::kNote) continue;
    while (place->expansion) {
      const SourcePoint from = place->from;
      AsmDiagnostic note = DiagnosticAt(
          from, "in the macro '" + place->macro + "' called here", AsmSeverity::kNote);
      place = &sources.places[static_cast<size_t>(from.place)];
      note.file = place->file == 0 ? "" : sources.names[static_cast<size_t>(place->file)];
      resolved.push_back(note);
    }
  }
  return resolved;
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
