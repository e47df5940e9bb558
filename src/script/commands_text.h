// CreateText (a string laid out into a new text node) and LoadText (one text
// node per matching entry of a script block's text blocks).
#pragma once

#include <string>
#include <string_view>

#include "script/command_table.h"

namespace orv {

size_t CreateTextCommand(CommandCall& call);
size_t LoadTextCommand(CommandCall& call);

// The name of the node a saved game's restore is rebuilding, which LoadText
// consults while a load is in progress (empty: none).
void SetRestoringNodeName(std::string_view name);
std::string RestoringNodeName();

}  // namespace orv
