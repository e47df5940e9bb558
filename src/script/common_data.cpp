// The shared data file "common/val.kvf" under the save folder: the "#"
// variables as a KVSG block in a KVSF container.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/disk_path.h"
#include "core/file_stream.h"
#include "core/save_directories.h"
#include "core/settings.h"
#include "script/variable_store.h"

namespace orv {
namespace {

std::string CommonDataPath() { return GetSaveFolder() + "/common/val.kvf"; }

// Temporary stand-in for the disk layer's atomic whole-file write: a temporary
// file in the same folder, flushed, synced and renamed over the old one.
bool WriteDiskFileAtomically(std::string_view cp932Path, const void* bytes, size_t length) {
  std::string target = ResolveDiskPath(cp932Path);
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
  std::string temp = folder + "/.val.XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  const char* p = static_cast<const char*>(bytes);
  size_t left = length;
  bool ok = true;
  while (ok && left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) {
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  InvalidateDiskListings();
  return ok;
}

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
