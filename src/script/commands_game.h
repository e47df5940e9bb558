// The game and system commands that reach the variables, the pointer, the
// clock, the letter-key shortcuts, the block stack, restarting and quitting:
// ClearScore, CursorPosition, MoveCursor, DateTime, SetShortcut, Escape, Reset
// and Exit. Save, Load and DeleteSaveFile are in commands_save.h.
#pragma once

#include <cstddef>

#include "script/command_table.h"

namespace orv {

size_t ClearScoreCommand(CommandCall& call);
size_t CursorPositionCommand(CommandCall& call);
size_t MoveCursorCommand(CommandCall& call);
size_t DateTimeCommand(CommandCall& call);
size_t SetShortcutCommand(CommandCall& call);
size_t EscapeCommand(CommandCall& call);
size_t ResetCommand(CommandCall& call);
size_t ExitCommand(CommandCall& call);

// Puts these commands and Save, Load and DeleteSaveFile into the command table in
// place of the placeholders they start as.
void InstallGameCommands();

}  // namespace orv
