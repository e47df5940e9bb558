/*
 * Builds the names and paths of the save store by joining strings; nothing here touches a file,
 * and only SaveFolderOnDisk resolves its result to a disk path.
 */
#include "save/save_paths.h"

#include <cstdio>

#include "core/disk_path.h"
#include "core/settings.h"

namespace orv {

std::string SaveFolderOnDisk() {
  const std::string folder = GetSaveFolder();
  return folder.empty() ? std::string() : ResolveDiskPath(folder);
}

std::string SlotFolderName(int slot) {
  char name[16];
  std::snprintf(name, sizeof name, "%04d", slot);
  return name;
}

std::string GeneratedImageFileName(int slot, int index) {
  // Two ints of up to 11 characters, the underscore, ".kvf" and the terminator need 28 bytes at
  // most.
  char name[32];
  std::snprintf(name, sizeof name, "%04d_%04d.kvf", slot, index);
  return name;
}

std::string SlotFileEnginePath(int slot, std::string_view file) {
  return GetSaveFolder() + "/" + SlotFolderName(slot) + "/" + std::string(file);
}

// With no save folder set this gives "/common/...", so LoadReadFlags tests the folder separately.
std::string CommonFileEnginePath(std::string_view file) { return GetSaveFolder() + "/common/" + std::string(file); }

std::string StagingFolderName(int slot) { return ".save-" + SlotFolderName(slot) + ".staging"; }
std::string AsideFolderName(int slot) { return ".save-" + SlotFolderName(slot) + ".aside"; }
std::string DeletedFolderName(int slot) { return ".save-" + SlotFolderName(slot) + ".deleted"; }

}  // namespace orv
