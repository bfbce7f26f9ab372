// The files of a module instance: their names, and whole-file reads and
// writes in its in-memory file system, with plain calls rather than the
// weight iostreams add to the module.
#ifndef HEXDELTA_PLAYGROUND_WASM_INSTANCE_FILES_H_
#define HEXDELTA_PLAYGROUND_WASM_INSTANCE_FILES_H_

#include <string>

namespace hexdelta {

// Where the worker puts a run's source and input, and the devices that hand
// the program's output and errors to it.
inline constexpr char kSourcePath[] = "/run/source.hex";
inline constexpr char kInputPath[] = "/run/input";
inline constexpr char kOutputDevice[] = "/dev/program-output";
inline constexpr char kErrorDevice[] = "/dev/program-error";
// The interpreter's own line when a run runs out of memory.
inline constexpr char kOutOfMemory[] = "hexdelta: out of memory\n";

// Empty when the file cannot be read.
std::string ReadWholeFile(const char* path);
void WriteWholeFile(const char* path, const std::string& bytes);

}  // namespace hexdelta

#endif  // HEXDELTA_PLAYGROUND_WASM_INSTANCE_FILES_H_
