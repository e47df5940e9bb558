// Where a script may have the engine write a file: inside the game folder (the
// working folder) or the save folder, nowhere else. WriteImage, WriteFile and
// the saves all ask this one check before they write.
#pragma once

#include <string>
#include <string_view>

namespace orv {

// The path to write for a name a script gave (CP932, '\' taken as '/'), or an
// empty string when the name is refused. Accepted: a name shorter than 260
// bytes without NUL and without ".." components, whose folder exists and
// resolves (folders matched ignoring case, symbolic links followed, relative
// names taken from the game folder) inside the game folder or the save folder,
// and whose last component is a plain name that is not an existing symbolic
// link (in any case, as the write would match it).
std::string CheckedWritePath(std::string_view name);

}  // namespace orv
