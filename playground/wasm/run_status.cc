#include "run_status.h"

#include <emscripten/emscripten.h>

namespace {

// Indexed by RunStatus; the names are what the worker hands the page.
constexpr const char* kStatusNames[] = {
    "halted",     "step-limit", "source-unreadable", "out-of-memory",
    "breakpoint", "stepped",    "running",           "start-of-run",
};
static_assert(sizeof kStatusNames / sizeof kStatusNames[0] ==
              static_cast<int>(hexdelta::RunStatus::kStartOfRun) + 1);

}  // namespace

extern "C" {

// The name of a status that an entry point returned; "unknown" for any other
// number.
EMSCRIPTEN_KEEPALIVE const char* hexdelta_status_name(int32_t status) {
  const int32_t count = sizeof kStatusNames / sizeof kStatusNames[0];
  return status >= 0 && status < count ? kStatusNames[status] : "unknown";
}

}  // extern "C"
