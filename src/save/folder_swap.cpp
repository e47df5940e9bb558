#include "save/folder_swap.h"


#include <cerrno>
#include <cstring>

#include "core/disk_ops.h"
#include "core/disk_path.h"

namespace orv {

namespace {

std::string Join(const std::string& parent, const std::string& name) { return parent + "/" + name; }

}  // namespace

std::string DiskFailure(const std::string& what) {
  char buffer[128];
  const int error = errno;
  return what + " failed: " + strerror_r(error, buffer, sizeof buffer);
}

bool SwapInFolder(const std::string& parent, const std::string& fresh, const std::string& target,
                  const std::string& aside, std::string& why) {
  const DiskOps& ops = GetDiskOps();
  const std::string freshPath = Join(parent, fresh), targetPath = Join(parent, target), asidePath = Join(parent, aside);
  std::string old;  // where the old folder is once the new one is in place
  if (!DiskEntryExists(targetPath)) {
    if (ops.rename(freshPath, targetPath) != 0) {
      why = DiskFailure("moving " + fresh + " to " + target);
      return false;
    }
  } else if (ops.exchange(freshPath, targetPath) == 0) {
    old = freshPath;
  } else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
    // No exchange on this file system: two renames, the old folder under a
    // name that the next look puts back should the second never happen.
    RemoveDiskTree(asidePath);
    if (ops.rename(targetPath, asidePath) != 0) {
      why = DiskFailure("moving " + target + " aside");
      return false;
    }
    if (ops.rename(freshPath, targetPath) != 0) {
      why = DiskFailure("moving " + fresh + " to " + target);
      const int error = errno;
      ops.rename(asidePath, targetPath);
      errno = error;
      return false;
    }
    old = asidePath;
  } else {
    why = DiskFailure("exchanging " + fresh + " with " + target);
    return false;
  }
  InvalidateDiskListings();
  // The new name lasts before the old folder goes. (A sync that fails here
  // cannot undo the swap: the new folder is what the next look finds.)
  SyncDiskFolder(parent);
  if (!old.empty()) RemoveDiskTree(old);
  return true;
}

void RecoverAsideFolder(const std::string& parent, const std::string& target, const std::string& aside) {
  const std::string asidePath = Join(parent, aside), targetPath = Join(parent, target);
  if (!DiskEntryExists(asidePath)) return;
  if (!DiskEntryExists(targetPath)) {
    if (GetDiskOps().rename(asidePath, targetPath) == 0) SyncDiskFolder(parent);
  } else {
    RemoveDiskTree(asidePath);
  }
  InvalidateDiskListings();
}

}  // namespace orv
