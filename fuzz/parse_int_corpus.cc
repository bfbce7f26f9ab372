// Writes the table of number lines the tests run into a folder, one file a
// line, for the number fuzzer to start from: fuzz/run.sh parse_int runs it.
#include <cstdio>
#include <string>

#include "number_lines.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: parse_int_corpus FOLDER\n");
    return 2;
  }
  int index = 0;
  for (const hexdelta::NumberLine& line : hexdelta::kNumberLines) {
    const std::string path = std::string(argv[1]) + "/table_" + std::to_string(index++);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr ||
        std::fwrite(line.bytes.data(), 1, line.bytes.size(), file) != line.bytes.size() ||
        std::fclose(file) != 0) {
      std::fprintf(stderr, "parse_int_corpus: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
