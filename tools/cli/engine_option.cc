/*
 * Reads the value of --engine in two checks, the name first and then the build, so *engine may
 * already be set when false comes back.
 */
#include "cli/engine_option.h"

namespace hexdelta {

bool TakeEngineOption(const OptionArgument& option, const std::vector<std::string>& args,
                      size_t* i, EngineKind* engine, std::string* err) {
  std::string value;
  if (!OptionValue(option, args, i, &value) || !ParseEngine(value, engine)) {
    *err = "--engine takes plain, blocks or native";
    return false;
  }
  if (!EngineAvailable(*engine)) {
    *err = "this build has no native engine";
    return false;
  }
  return true;
}

}  // namespace hexdelta
