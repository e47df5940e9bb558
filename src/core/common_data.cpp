// The shared data file "common/val.kvf" under the save folder: the "#"
// variables as a KVSG block in a KVSF container.
#include <cstdio>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/disk_path.h"
#include "core/file_stream.h"
#include "core/save_directories.h"
#include "core/settings.h"
#include "core/variable_store.h"

namespace orv {
namespace {

std::string CommonDataPath() { return GetSaveFolder() + "/common/val.kvf"; }

}  // namespace

int InitVariableStore() {
  ClearGlobalVariables();
  if (IsSavingEnabled() && !GetSaveFolder().empty()) {
    // ReadAll unwraps the container; a missing or damaged file leaves the half empty.
    FileStream stream;
    if (OpenFileStream(stream, CommonDataPath()) && stream.ReadAll())
      RestoreGlobalVariables(stream.Bytes(), static_cast<size_t>(stream.size));
    stream.Release();
  }
  InitSystemVariables();
  return 1;
}

int SaveCommonData() {
  if (!IsSavingEnabled()) return 1;
  if (!EnsureSaveDirectories(0)) return 0;
  std::string path = CommonDataPath();
  std::vector<uint8_t> block = SerializeGlobalVariables();
  std::vector<uint8_t> container;
  if (!WrapScrambledBuffer(block.data(), block.size(), FileNameKey(path), container)) return 0;
  // The old file stays as it was unless the new one was written completely.
  return WriteDiskFileAtomically(path, container.data(), container.size()) ? 1 : 0;
}

}  // namespace orv
