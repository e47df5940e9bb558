// Where a script may have the engine write a file: inside the game folder (the
// working folder) or the save folder, nowhere else.
#pragma once

#include <string>
#include <string_view>

namespace orv {

// The path to write for a name a script gave (CP932, '\' taken as '/'), or an
// empty string when the name is refused. Accepted: a name shorter than 260
// bytes that is either relative without ".." components, or whose folder
// resolves (symbolic links and ".." followed) inside the game folder or the
// save folder; its last component must be a plain name.
std::string CheckedWritePath(std::string_view name);

}  // namespace orv
