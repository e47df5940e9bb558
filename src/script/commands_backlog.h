// The backlog's commands and its opening by the player.
//   CreateBacklog(name, priority)      the node that shows the backlog page
//   SetBacklog(text, voice, speaker)   an entry of the history ("NULL": no voice)
//   ClearBacklog()                     empties the history
#pragma once

#include <cstddef>

#include "script/command_table.h"

namespace orv {

size_t CreateBacklogCommand(CommandCall& call);
size_t SetBacklogCommand(CommandCall& call);
size_t ClearBacklogCommand(CommandCall& call);

// The input handlers' door: trigger 38 (the Up key, a wheel turn up) opens
// the backlog as a system screen running its script when that is allowed;
// 516 (the right button, while the backlog is shown) closes it. 1 when it
// opened or closed the backlog, else 0.
int OpenBacklogOnInput(int trigger);

}  // namespace orv
