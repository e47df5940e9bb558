// The text settings read at game start and the text icons of the engine core. Each step returns non-zero for success and is safe to
// call when its counterpart never ran.
#pragma once

namespace orv {

int LoadTextSettings();
int LoadTextIcons();
int ReleaseTextIcons();

}  // namespace orv
