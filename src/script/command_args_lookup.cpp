#include "script/command_args.h"

namespace orv {

// TEMPORARY stand-ins until the block records and the variable store land.
const char* FunctionParameterValue(const ScriptBlock*, std::string_view) { return nullptr; }
bool VariableValueForArgument(std::string_view, std::string&) { return false; }

}  // namespace orv
