// Save and DeleteSaveFile: the script's door to the slot store, which the
// save layer installs (SystemHooks::saveGame, deleteSaveSlot). Both show the
// wait cursor while they work and give the arrow back whatever the result;
// neither reports anything to the script.
#pragma once

#include <cstddef>

#include "script/command_table.h"

namespace orv {

size_t SaveCommand(CommandCall& call);
size_t DeleteSaveFileCommand(CommandCall& call);

}  // namespace orv
