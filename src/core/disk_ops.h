// The system calls through which the engine replaces files on disk (the
// atomic write and the save slots): one table, so that tests can make any
// single step fail (a write, an fsync, a rename, the folder exchange) and the
// benchmark can time a save without the disk's sync. Paths are UTF-8 disk
// paths; every entry follows the libc convention (-1 and errno on failure).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orv {

struct DiskOps {
  // write(2) on a file being written; path names it.
  ssize_t (*write)(int fd, const void* bytes, size_t length, const std::string& path);
  // fsync(2) of a file or a folder opened for reading; path names it.
  int (*fsync)(int fd, const std::string& path);
  // rename(2).
  int (*rename)(const std::string& from, const std::string& to);
  // Swaps two existing names in one step (renameat2 with RENAME_EXCHANGE).
  // EINVAL, ENOSYS or EOPNOTSUPP: the file system cannot.
  int (*exchange)(const std::string& a, const std::string& b);
  // mkdir(2) with mode 0755.
  int (*mkdir)(const std::string& path);
};

// The table in use; starts with the system's calls.
DiskOps& GetDiskOps();
// The system's calls.
DiskOps SystemDiskOps();

// Writes a whole new file (created; an existing one is refused) and syncs it.
// True when every byte was written and synced.
bool WriteNewDiskFile(const std::string& utf8Path, const void* bytes, size_t length);
// Replaces a file as a whole: a new file beside it, written and synced, then
// renamed over it. The folder is not synced. True on success; on failure the
// old file is left as it was.
bool ReplaceDiskFile(const std::string& utf8Path, const void* bytes, size_t length);
// Syncs a folder, so that the names made or changed in it last.
bool SyncDiskFolder(const std::string& utf8Path);
// True when something (a file, a folder, a link) has this name.
bool DiskEntryExists(const std::string& utf8Path);
// Removes one file; true when it is gone (or was never there).
bool RemoveDiskFile(const std::string& utf8Path);
// A second name for a file (a hard link); true on success.
bool LinkDiskFile(const std::string& existing, const std::string& newName);
// The bytes of a whole file; false when it cannot be read.
bool ReadDiskFileBytes(const std::string& utf8Path, std::vector<uint8_t>& out);
// Removes a file, or a folder with everything in it. True when nothing is
// left at the path.
bool RemoveDiskTree(const std::string& utf8Path);

}  // namespace orv
