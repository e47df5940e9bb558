/*
 * Thin forwarding layer: each function passes its arguments straight to the variable store or the
 * wait events and keeps no state.
 */
#include "core/input_bridge.h"

#include "core/lock_table.h"
#include "core/variable_store.h"
#include "core/wait_events.h"

namespace orv {

void InputSetVariable(std::string_view name, int32_t value) { SetVariableNumber(name, value); }

bool InputVariableExists(std::string_view name) { return FindVariable(name).has_value(); }

void InputSignalWaitEvent(int flag, int code) { SignalWaitEvent(flag, code); }


}  // namespace orv
