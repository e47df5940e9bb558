// System: opening a web page or a file of the game with the desktop's opener.
#pragma once

#include <cstddef>

#include "script/command_table.h"

namespace orv {

// System(command, volume label, path): a command beginning with "OPEN:" opens
// the rest (core/shell_targets.h); anything else does nothing.
size_t SystemCommand(CommandCall& call);

}  // namespace orv
