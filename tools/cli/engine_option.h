// --engine, as the runner and the tracer take it.
#ifndef HEXDELTA_TOOLS_CLI_ENGINE_OPTION_H_
#define HEXDELTA_TOOLS_CLI_ENGINE_OPTION_H_

#include <string>
#include <vector>

#include "cli/cli.h"
#include "native/engines.h"

namespace hexdelta {

// The engine that `option`, found at args[*i], names: its value attached or
// the next argument, which *i then moves to. False, with the message for
// UsageError, for a missing value, a name that is no engine's or an engine
// this build lacks.
bool TakeEngineOption(const OptionArgument& option, const std::vector<std::string>& args,
                      size_t* i, EngineKind* engine, std::string* err);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_CLI_ENGINE_OPTION_H_
