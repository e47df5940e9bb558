// The backlog's start-up and shutdown steps. Each step returns non-zero for
// success and is safe to call when its counterpart never ran.
#pragma once

#include <string_view>

namespace orv {

// Makes the backlog from the "バックログ" section of system/System.ini: the
// script run when it opens, the voice-icon frames ("pattern#count") and the
// characters per row. 0 when the settings file cannot be read.
int InitBacklog();
// The same over settings text already read.
int InitBacklogFromSettings(std::string_view iniText);
// Lets the cells, the icons and a replayed voice go. 1.
int FreeBacklog();

}  // namespace orv
