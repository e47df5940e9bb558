// Placeholder for the system variables: until their table exists, a changed
// system variable only signals that variables changed, and the game start
// publishes only the save folder.
#include "core/engine_state.h"
#include "core/settings.h"
#include "core/variable_store.h"

namespace orv {

int ApplySystemVariable(std::string_view name) {
  if (!IsSystemVariableName(name) || !FindVariableExact(name)) return 0;
  SignalVariablesChanged();
  return 0;
}

int InitSystemVariables() {
  SetVariableText("#SYSTEM_save_path", GetSaveFolder());
  return 1;
}

void SignalVariablesChanged() { Engine().variablesChangedEvent.Set(); }

}  // namespace orv
