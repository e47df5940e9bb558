/*
 * Resolves names for NextArgument, first against the parameters of a function block and then
 * against the variable store.
 */
#include <cstdio>

#include "core/text_helpers.h"
#include "script/command_args.h"
#include "script/script_block.h"
#include "core/variable_store.h"

namespace orv {

// lastParameterIndex is inclusive. The pointer refers to the block's own string, so it must be
// copied before that parameter is bound again.
const char* FunctionParameterValue(const ScriptBlock* block, std::string_view name) {
  if (block == nullptr || block->kind != BlockKind::kFunction) return nullptr;
  for (int i = 0; i <= block->lastParameterIndex && i < kMaxBlockParameters; ++i) {
    if (block->parameterNames[i] == name) return block->parameterValues[i].c_str();
  }
  return nullptr;
}

bool VariableValueForArgument(std::string_view name, std::string& out) {
  // A name with "/" is an array member and is created when absent; a plain name is only looked up.
  std::optional<ScriptVariable> found =
      name.find('/') != std::string_view::npos ? GetOrCreateVariable(name) : FindVariable(name);
  if (!found) return false;
  if (found->type == kVarNumber) {
    // A number reads as its integer part, clamped to int32; NaN reads as 0.
    out = std::to_string(DoubleToInt32(found->value));
  } else {
    out = found->text;
  }
  return true;
}

}  // namespace orv
