// Wires the engine modes, the system variables and the built-ins into the
// input and window handlers and the evaluator.
#include "core/game_window.h"
#include "core/input.h"
#include "core/tunings.h"
#include "platform/clock.h"
#include "scene/scene_engine.h"
#include "script/builtin_arguments.h"
#include "script/engine_modes.h"
#include "script/system_services.h"
#include "script/system_variables.h"
#include "core/variable_store.h"

namespace orv {

void InstallSystemServices() {
  RegisterBuiltinFunctions();
  // The pair is ordered: first the handler for a changed variable, then the set-up run at game
  // start.
  SetSystemVariableHandlers({ApplySystemVariableTable, InitSystemVariableTable});
  InputServices& input = GetInputServices();
  // The mode calls answer with numbers; comparing with 0 makes any non-zero answer count as yes.
  input.canOpenSystemMenu = [] { return CanOpenSystemMenu() != 0; };
  input.setSkipMode = [](int on) { SetSkipMode(on); };
  input.applyAutoMode = [] { ApplyAutoMode(); };
  input.textErased = [] { return TextErased(); };
  input.setTextErase = [](int on) { SetTextErase(on); };
  // Each query loads the tuning when it is called, not at installation, so a change stored by the
  // "auto_ignore_key_cancel" row shows in the next answer without installing again.
  input.autoIgnoreKeyCancel = [] { return Tunings().autoIgnoreKeyCancel.load() != 0; };
  input.skipLock = [] { return Tunings().skipLock.load() != 0; };
  WindowServices& window = GetWindowServices();
  window.windowFullLock = [] { return Tunings().windowFullLock.load() != 0; };
  window.breakPlayMovie = [] { return Tunings().breakPlayMovie.load() != 0; };
}

}  // namespace orv
