/*
 * Writes, replaces, reads and removes whole files with system calls. Writes, syncs and the
 * replacing rename go through the table from GetDiskOps, while opening, closing and removing call
 * the system directly. ReplaceDiskFile builds on WriteNewDiskFile and leaves the folder unsynced,
 * so a caller that needs the new name to last calls SyncDiskFolder afterwards.
 */
#include "core/disk_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace orv {

namespace {

ssize_t SystemWrite(int fd, const void* bytes, size_t length, const std::string&) { return ::write(fd, bytes, length); }
int SystemFsync(int fd, const std::string&) { return ::fsync(fd); }
int SystemRename(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()); }
int SystemExchange(const std::string& a, const std::string& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
}
int SystemMkdir(const std::string& path) { return ::mkdir(path.c_str(), 0755); }

}  // namespace

DiskOps SystemDiskOps() { return DiskOps{SystemWrite, SystemFsync, SystemRename, SystemExchange, SystemMkdir}; }

// The table is returned by reference and shared by the whole process, so a changed entry stays in
// force until it is set back, for instance from SystemDiskOps.
DiskOps& GetDiskOps() {
  static DiskOps ops = SystemDiskOps();
  return ops;
}

bool WriteNewDiskFile(const std::string& utf8Path, const void* bytes, size_t length) {
  const int fd = ::open(utf8Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const DiskOps& ops = GetDiskOps();
  const char* p = static_cast<const char*>(bytes);
  bool ok = true;
  while (ok && length) {
    const ssize_t n = ops.write(fd, p, length, utf8Path);
    if (n < 0 && errno == EINTR) continue;
    // A write may take only part of the bytes, so the loop moves on by n. A result of 0 counts as
    // failure, or the loop might never end.
    ok = n > 0;
    if (ok) {
      p += n;
      length -= static_cast<size_t>(n);
    }
  }
  ok = ok && ops.fsync(fd, utf8Path) == 0;
  // close stands before ok so that it runs after a failure too; its own error also makes the write
  // fail.
  ok = ::close(fd) == 0 && ok;
  return ok;
}

bool ReplaceDiskFile(const std::string& utf8Path, const void* bytes, size_t length) {
  static std::atomic<uint32_t> counter{0};
  // The process id and the counter keep writers in different processes and threads from sharing a
  // temporary name. A leftover of the same name is removed first, because WriteNewDiskFile refuses
  // an existing file.
  const std::string temp = utf8Path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  ::unlink(temp.c_str());
  bool ok = WriteNewDiskFile(temp, bytes, length) && GetDiskOps().rename(temp, utf8Path) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool SyncDiskFolder(const std::string& utf8Path) {
  const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = GetDiskOps().fsync(fd, utf8Path) == 0;
  ::close(fd);
  return ok;
}

bool DiskEntryExists(const std::string& utf8Path) {
  struct stat st{};
  // lstat looks at a link itself, so a link whose target is gone still counts.
  return ::lstat(utf8Path.c_str(), &st) == 0;
}

bool RemoveDiskFile(const std::string& utf8Path) { return ::unlink(utf8Path.c_str()) == 0 || errno == ENOENT; }

bool LinkDiskFile(const std::string& existing, const std::string& newName) {
  return ::link(existing.c_str(), newName.c_str()) == 0;
}

bool ReadDiskFileBytes(const std::string& utf8Path, std::vector<uint8_t>& out) {
  out.clear();
  const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    out.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (ok && done < out.size()) {
      const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // End of file before the size from fstat means that the file shrank meanwhile; this is a
      // failure, and no partial bytes are returned.
      ok = n > 0;
      if (ok) done += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  if (!ok) out.clear();
  return ok;
}

bool RemoveDiskTree(const std::string& utf8Path) {
  struct stat st{};
  // lstat keeps a link to a folder from being followed: the link is removed and its target stays.
  if (::lstat(utf8Path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlink(utf8Path.c_str()) == 0 || errno == ENOENT;
  if (DIR* dir = ::opendir(utf8Path.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      // The result can be ignored, because an entry that stays behind makes the rmdir below fail.
      RemoveDiskTree(utf8Path + "/" + e->d_name);
    }
    ::closedir(dir);
  }
  return ::rmdir(utf8Path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace orv
