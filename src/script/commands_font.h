// The font commands: LoadFont renders characters ahead into the text-image
// cache under a font node; SetFont replaces the default font;
// SetBaseTextInterval sets the base interval between revealed glyphs.
#pragma once

#include "script/command_table.h"

namespace orv {

size_t LoadFontCommand(CommandCall& call);
size_t SetFontCommand(CommandCall& call);
size_t SetBaseTextIntervalCommand(CommandCall& call);

}  // namespace orv
