// The door through which the core's variable writers reach the table of
// system variables installed by the program.
#include <atomic>

#include "core/engine_state.h"
#include "core/settings.h"
#include "core/variable_store.h"

namespace orv {
namespace {

std::atomic<int (*)(std::string_view)> g_apply{nullptr};
std::atomic<int (*)()> g_init{nullptr};

}  // namespace

void SetSystemVariableHandlers(SystemVariableHandlers handlers) {
  g_apply.store(handlers.apply);
  g_init.store(handlers.init);
}

SystemVariableHandlers GetSystemVariableHandlers() { return {g_apply.load(), g_init.load()}; }

int ApplySystemVariable(std::string_view name) {
  if (auto apply = g_apply.load()) return apply(name);
  if (!IsSystemVariableName(name) || !FindVariableExact(name)) return 0;
  SignalVariablesChanged();
  return 0;
}

int InitSystemVariables() {
  if (auto init = g_init.load()) return init();
  SetVariableText("#SYSTEM_save_path", GetSaveFolder());
  return 1;
}

void SignalVariablesChanged() { Engine().variablesChangedEvent.Set(); }

}  // namespace orv
