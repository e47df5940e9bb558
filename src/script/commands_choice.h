// The commands that build the buttons of the select statement: CreateChoice
// and SetNextFocus.
#pragma once

#include "script/command_table.h"

namespace orv {

// CreateChoice(name, six fade durations in ms): a clickable choice node with
// its four state children "MouseUsual", "MouseOver", "MouseLeave" and
// "MouseClick", each hidden and passing no position on. A missing duration is
// -1 (the default), an empty one 0.
size_t CreateChoiceCommand(CommandCall& call);
// SetNextFocus(name, neighbour, direction): the neighbour the keyboard focus
// moves to from the named button in that direction.
size_t SetNextFocusCommand(CommandCall& call);

}  // namespace orv
