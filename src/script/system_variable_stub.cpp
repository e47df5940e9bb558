// Placeholder for the system variables: until their table exists, a changed
// system variable only signals that variables changed.
#include "script/variable_store.h"

namespace orv {

int ApplySystemVariable(std::string_view name) {
  if (!IsSystemVariableName(name) || !FindVariableExact(name)) return 0;
  SignalVariablesChanged();
  return 0;
}

int InitSystemVariables() { return 1; }

// Temporary: the engine's variables-changed event is not there yet.
void SignalVariablesChanged() {}

}  // namespace orv
