// The window handlers' small doors into the variable store, the wait events
// and the scene lock.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/scene_lock.h"

namespace orv {

// Gets or creates the number variable and sets its value.
void InputSetVariable(std::string_view name, int32_t value);
bool InputVariableExists(std::string_view name);
// The wait event of the current screen: flag 1 sets, 0 resets.
void InputSignalWaitEvent(int flag, int code);

// SceneLockGuard (the scene lock, slot 4, for a scope) comes from the scene.

}  // namespace orv

