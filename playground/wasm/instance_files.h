// Whole-file reads and writes in the instance's in-memory file system, with
// plain calls rather than the weight iostreams add to the module.
#ifndef HEXDELTA_PLAYGROUND_WASM_INSTANCE_FILES_H_
#define HEXDELTA_PLAYGROUND_WASM_INSTANCE_FILES_H_

#include <string>

namespace hexdelta {

// Empty when the file cannot be read.
std::string ReadWholeFile(const char* path);
void WriteWholeFile(const char* path, const std::string& bytes);

}  // namespace hexdelta

#endif  // HEXDELTA_PLAYGROUND_WASM_INSTANCE_FILES_H_
