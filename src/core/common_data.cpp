// The shared data file "common/val.kvf" under the save folder: the "#"
// variables as a KVSG block in a KVSF container.
#include <atomic>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/disk_ops.h"
#include "core/disk_path.h"
#include "core/file_stream.h"
#include "core/save_directories.h"
#include "core/settings.h"
#include "core/variable_store.h"
#include "platform/diagnostics.h"

namespace orv {
namespace {

std::atomic<int32_t> gCommonDataLoaded{0};

std::string CommonDataPath() { return GetSaveFolder() + "/common/val.kvf"; }

}  // namespace

CommonDataHooks& GetCommonDataHooks() {
  static CommonDataHooks hooks;
  return hooks;
}

bool MoveDamagedSaveFile(std::string_view cp932Path, const char* what) {
  const std::string path = ResolveDiskPath(cp932Path);
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  // A name no save writes and no later damage takes over.
  std::string aside = path + ".damaged-" + stamp;
  for (int n = 2; DiskPathExists(aside) && n < 1000; ++n) aside = path + ".damaged-" + stamp + "-" + std::to_string(n);
  const bool moved = GetDiskOps().rename(path, aside) == 0;
  InvalidateDiskListings();
  // The paths are on-disk names (UTF-8) and go into the reason as they are.
  const std::string damaged = std::string(what) + " \"" + path + "\" is damaged";
  if (moved)
    ReportFailure("", "", damaged + ": kept as \"" + aside + "\"; the game starts without it");
  else
    ReportFailure("", "", damaged + " and could not be moved aside; the game starts without it");
  return moved;
}

int InitVariableStore() {
  ClearGlobalVariables();
  gCommonDataLoaded.store(0);
  if (IsSavingEnabled() && !GetSaveFolder().empty()) {
    if (CommonDataHooks& hooks = GetCommonDataHooks(); hooks.prepareSaveFolder) hooks.prepareSaveFolder();
    const std::string path = CommonDataPath();
    if (DiskPathExists(path)) {
      // ReadAll unwraps the container. A file that is there and cannot be
      // read back is kept aside, never written over by the next save.
      FileStream stream;
      const bool read = OpenFileStream(stream, path) && stream.ReadAll() &&
                        RestoreGlobalVariables(stream.Bytes(), static_cast<size_t>(stream.size));
      stream.Release();
      if (!read) {
        ClearGlobalVariables();
        MoveDamagedSaveFile(path, "the shared data file");
      }
    }
    gCommonDataLoaded.store(1);
  }
  InitSystemVariables();
  return 1;
}

int ReloadCommonData() {
  if (GetSaveFolder().empty()) return 0;
  FileStream stream;
  const std::string path = CommonDataPath();
  const bool read = OpenFileStream(stream, path) && stream.ReadAll() &&
                    RestoreGlobalVariables(stream.Bytes(), static_cast<size_t>(stream.size));
  stream.Release();
  return read ? 1 : 0;
}

bool CommonDataLoaded() { return gCommonDataLoaded.load() != 0; }

int SaveCommonData() {
  if (!IsSavingEnabled()) return 1;
  if (!EnsureSaveDirectories(0)) return 0;
  std::string path = CommonDataPath();
  std::vector<uint8_t> block = SerializeGlobalVariables();
  std::vector<uint8_t> container;
  if (!WrapScrambledBuffer(block.data(), block.size(), FileNameKey(path), container)) return 0;
  // The old file stays as it was unless the new one was written completely.
  if (!WriteDiskFileAtomically(path, container.data(), container.size())) return 0;
  if (CommonDataHooks& hooks = GetCommonDataHooks(); hooks.saveReadFlags) return hooks.saveReadFlags();
  return 1;
}

}  // namespace orv
