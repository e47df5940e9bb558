// The folders of the save folder: the folder itself, common/ and images/, and
// a slot's own numbered folder.
#pragma once

namespace orv {

// Creates the save folder, its common and images folders and, for a slot
// other than 0, its "%04d" folder. Existing folders are kept. 1, or 0 when a
// creation fails or no save folder is set.
int EnsureSaveDirectories(int slot);

}  // namespace orv
