// Save, Load and DeleteSaveFile: the script's door to the slot store, which the
// save layer installs (SystemHooks::saveGame, requestLoad, deleteSaveSlot).
// Save and DeleteSaveFile show the wait cursor while they work and give the
// arrow back whatever the result; none reports anything to the script.
#pragma once

#include <cstddef>

#include "script/command_table.h"

namespace orv {

size_t SaveCommand(CommandCall& call);
size_t DeleteSaveFileCommand(CommandCall& call);
// Load(slot, delete flag): slot 0 reads the "#" variables again from the
// shared file; any other slot goes to SystemHooks::requestLoad and, once
// held, the window turns busy and the engine state asks the main loop for the
// load (513).
size_t LoadCommand(CommandCall& call);

}  // namespace orv
