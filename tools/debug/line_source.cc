/*
 * Hands out lines by one of two paths: libedit's readline for an editing terminal, otherwise a
 * buffer filled by read. A read may bring in more than one line, and the rest waits in the
 * LineSource for the next call, be it for a command or for program input. Callers that share a
 * descriptor therefore have to share the LineSource too, or one of them loses lines to the other's
 * buffer.
 */
#include "line_source.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#ifdef HEXDELTA_HAVE_LIBEDIT
#include <editline/readline.h>
#endif

namespace hexdelta {
namespace {

// Takes bytes until a line end, which stays with the line.
bool TakeLine(LineSource& source, std::string* line) {
  for (;;) {
    const size_t end = source.buffer.find('\n');
    if (end != std::string::npos) {
      line->append(source.buffer, 0, end + 1);
      source.buffer.erase(0, end + 1);
      return true;
    }
    if (source.ended) {
      // A last line without a line end still counts: "quit" is returned here, and the next call
      // finds nothing and gives false.
      const bool any = !source.buffer.empty();
      line->append(source.buffer);
      source.buffer.clear();
      return any;
    }
    char block[4096];
    const ssize_t n = ::read(source.fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    // A read error ends the source just as the end of the file does.
    if (n <= 0) {
      source.ended = true;
    } else {
      source.buffer.append(block, static_cast<size_t>(n));
    }
  }
}

#ifdef HEXDELTA_HAVE_LIBEDIT
// A line typed at the terminal, without its end; false at the end.
bool EditLine(const char* prompt, bool remember, std::string* line) {
  char* typed = ::readline(prompt);
  if (typed == nullptr) return false;
  line->assign(typed);
  if (remember && !line->empty()) ::add_history(typed);
  // readline allocates the line with malloc and leaves it to the caller.
  std::free(typed);
  return true;
}
#endif

}  // namespace

LineSource OpenLineSource(int fd) {
  LineSource source;
  source.fd = fd;
#ifdef HEXDELTA_HAVE_LIBEDIT
  // Only descriptor 0 qualifies, since readline reads standard input.
  source.editing = fd == 0 && ::isatty(fd) == 1;
#endif
  return source;
}

bool ReadCommandLine(LineSource& source, const char* prompt, std::string* line) {
  line->clear();
#ifdef HEXDELTA_HAVE_LIBEDIT
  if (source.editing) return EditLine(prompt, true, line);
#else
  (void)prompt;
#endif
  if (!TakeLine(source, line)) return false;
  if (!line->empty() && line->back() == '\n') line->pop_back();
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

void ReadProgramLine(LineSource& source, std::string* bytes) {
#ifdef HEXDELTA_HAVE_LIBEDIT
  if (source.editing) {
    std::string line;
    // readline drops the line end, so it is put back: an empty line gives "\n", while the end of
    // input gives nothing.
    if (EditLine("", false, &line)) bytes->append(line + "\n");
    return;
  }
#endif
  TakeLine(source, bytes);
}

}  // namespace hexdelta
