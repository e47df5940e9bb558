/*
 * Builds the save folder tree from the folder held in the settings, stopping at the first creation
 * that fails; folders already made stay.
 */
#include "core/save_directories.h"

#include <cstdio>
#include <string>

#include "core/disk_path.h"
#include "core/settings.h"

namespace orv {

int EnsureSaveDirectories(int slot) {
  std::string folder = GetSaveFolder();
  if (folder.empty()) return 0;
  if (!CreateDiskFolders(folder) || !CreateDiskFolders(folder + "/common") || !CreateDiskFolders(folder + "/images"))
    return 0;
  if (slot != 0) {
    char number[16];
    // Slot 7 gives "/0007".
    std::snprintf(number, sizeof number, "/%04d", slot);
    if (!CreateDiskFolders(folder + number)) return 0;
  }
  return 1;
}

}  // namespace orv
