#include "cli/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

namespace hexdelta {

bool ReadInput(const std::string& path, std::string* bytes, std::string* err) {
  if (path == "-") {
    bytes->assign(std::istreambuf_iterator<char>(std::cin), {});
    if (std::cin.bad()) {
      *err = "cannot read standard input";
      return false;
    }
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *err = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  bytes->assign(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) {
    *err = "cannot read " + path;
    return false;
  }
  return true;
}

bool WriteOutput(const std::string& path, const std::string& bytes, std::string* err) {
  if (path.empty() || path == "-") {
    std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::cout.flush();
    if (!std::cout) {
      *err = "cannot write standard output";
      return false;
    }
    return true;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    *err = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    *err = "cannot write " + path;
    return false;
  }
  return true;
}

void ReportError(const char* tool, const std::string& message) {
  std::cerr << tool << ": " << message << '\n';
}

std::string VersionLine(const char* tool) {
  return std::string(tool) + " " + HEXDELTA_VERSION;
}

}  // namespace hexdelta
