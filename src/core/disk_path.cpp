/*
 * Turns engine paths into disk paths and opens, writes, lists and removes what they name. Reading
 * resolves the path with ResolveDiskPath, writing with WriteTarget; when the path as given does
 * not exist, both go through its components with ResolvePrefix and compare names with
 * CachedListing. That cache is the state shared between calls, guarded by listingMutex and emptied
 * as a whole. Code that adds, renames or removes a name has to call InvalidateDiskListings
 * afterwards, or later lookups still see the old names.
 */
#include "core/disk_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "core/disk_ops.h"
#include "core/file_failure.h"
#include "platform/cp932.h"

namespace orv {
namespace {

std::mutex listingMutex;
// Keyed by the folder path as resolved so far, with "" for the current folder. A folder that could
// not be read is kept as an empty list until the next invalidation.
std::map<std::string, std::vector<std::string>> listingCache;

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The order also decides which name wins when several differ only in case, since lookups take the
// first match: "BG01" sorts before "bg01".
bool LessFolded(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned, so that the bytes of non-ASCII UTF-8 sort after ASCII even where char
    // is signed.
    unsigned char ca = static_cast<unsigned char>(FoldAscii(a[i]));
    unsigned char cb = static_cast<unsigned char>(FoldAscii(b[i]));
    if (ca != cb) return ca < cb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;  // names differing only in case keep a fixed order
}

bool Exists(const std::string& utf8) {
  struct stat st;
  return ::stat(utf8.c_str(), &st) == 0;
}

std::vector<std::string> ReadFolder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return names;
  while (dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end(), LessFolded);
  return names;
}

// Returns a copy, so callers can go through the names without holding the lock while another
// thread empties the cache.
std::vector<std::string> CachedListing(const std::string& folder) {
  std::lock_guard<std::mutex> lock(listingMutex);
  auto it = listingCache.find(folder);
  if (it != listingCache.end()) return it->second;
  std::vector<std::string> names = ReadFolder(folder);
  listingCache.emplace(folder, names);
  return names;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Splits a UTF-8 path into its root ("/" or "") and components.
std::vector<std::string> Components(const std::string& path, std::string& root) {
  // Empty components vanish: "/Data//a/" gives the root "/" and the parts "Data" and "a".
  root = (!path.empty() && path[0] == '/') ? "/" : "";
  std::vector<std::string> parts;
  size_t start = root.size();
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

// Resolves the components [0, count) of a path; false when a level is missing.
bool ResolvePrefix(const std::string& root, const std::vector<std::string>& parts, size_t count,
                   std::string& out) {
  std::string current = root;
  for (size_t i = 0; i < count; ++i) {
    const std::string& part = parts[i];
    std::string direct = Join(current, part);
    // The exact spelling wins over a match in another case and needs no listing. "." and ".." are
    // taken as they are, because listings leave them out.
    if (part == "." || part == ".." || Exists(direct)) {
      current = direct;
      continue;
    }
    std::string found;
    for (const std::string& name : CachedListing(current))
      if (EqualDiskNames(name, part)) {
        found = name;
        break;
      }
    if (found.empty()) return false;
    current = Join(current, found);
  }
  out = current;
  return true;
}

bool IsWriteMode(const char* mode) {
  // "r+" counts as writing too, so OpenDiskFile sends it through WriteTarget.
  return std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+');
}

// The resolved folder of a path whose last component is taken as given; the
// second value is that last component.
bool ResolveParent(const std::string& utf8, std::string& folder, std::string& last) {
  std::string root;
  std::vector<std::string> parts = Components(utf8, root);
  if (parts.empty()) return false;
  last = parts.back();
  // Only the levels above the last are looked up; whether the last one exists is left to the
  // caller.
  return ResolvePrefix(root, parts, parts.size() - 1, folder);
}

}  // namespace

std::string DiskPathFromEngine(std::string_view cp932Path) {
  return Cp932ToUtf8(BackslashesToSlashes(cp932Path));
}

std::string ResolveDiskPath(std::string_view cp932Path) {
  std::string utf8 = DiskPathFromEngine(cp932Path);
  if (utf8.empty() || Exists(utf8)) return utf8;
  std::string root;
  std::vector<std::string> parts = Components(utf8, root);
  std::string resolved;
  if (ResolvePrefix(root, parts, parts.size(), resolved)) return resolved;
  return utf8;
}

// The disk path a write goes to: the folders resolved, the last component as
// given unless a file of that name exists in another case (written over
// rather than doubled).
static std::string WriteTarget(std::string_view cp932Path) {
  std::string utf8 = DiskPathFromEngine(cp932Path);
  std::string folder, last, target = utf8;
  // If a folder on the way is missing, target stays the unresolved path and no folder is created
  // here.
  if (!Exists(utf8) && ResolveParent(utf8, folder, last)) {
    target = Join(folder, last);
    if (!Exists(target))
      for (const std::string& name : CachedListing(folder))
        if (EqualDiskNames(name, last)) {
          target = Join(folder, name);
          break;
        }
  }
  return target;
}

FILE* OpenRegularFile(const std::string& utf8Path, const char* mode, int dirFd) {
  if (!mode || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) return nullptr;
  const bool update = std::strchr(mode, '+') != nullptr;
  int flags = O_CLOEXEC | O_NONBLOCK;
  if (mode[0] == 'r') flags |= update ? O_RDWR : O_RDONLY;
  else flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | (mode[0] == 'w' ? O_TRUNC : O_APPEND);
  // Non-blocking, so that opening a FIFO or a device cannot hang the caller;
  // reads from a regular file never wait either way.
  int fd = ::openat(dirFd < 0 ? AT_FDCWD : dirFd, utf8Path.c_str(), flags, 0666);
  if (fd < 0) {
    NoteFileError(errno);
    return nullptr;
  }
  struct stat st{};
  // The check is made on the open descriptor, so it concerns the very file that will be used, even
  // if the name changes meanwhile. Since st starts zeroed, a failed fstat is not taken for a
  // folder.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool folder = S_ISDIR(st.st_mode);
    ::close(fd);
    NoteFileFailure(folder ? "it is a folder" : "it is not a regular file");
    if (!folder) std::fprintf(stderr, "orvanth: \"%s\" is not a regular file and was not opened\n", utf8Path.c_str());
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // On success the FILE owns the descriptor and fclose closes it; on failure it is still ours to
  // close.
  FILE* file = ::fdopen(fd, mode);
  if (!file) {
    NoteFileError(errno);
    ::close(fd);
  }
  return file;
}

FILE* OpenDiskFile(std::string_view cp932Path, const char* mode) {
  if (cp932Path.empty() || !mode) return nullptr;
  if (!IsWriteMode(mode)) return OpenRegularFile(ResolveDiskPath(cp932Path), mode);
  std::string target = WriteTarget(cp932Path);
  // Asked before the open, which may create the file. Only a new name makes the cached listings
  // stale; new contents do not.
  bool existed = Exists(target);
  FILE* file = OpenRegularFile(target, mode);
  if (file && !existed) InvalidateDiskListings();
  return file;
}

bool WriteDiskFileAtomically(std::string_view cp932Path, const void* bytes, size_t length) {
  if (cp932Path.empty() || (!bytes && length)) return false;
  std::string target = WriteTarget(cp932Path);
  // mkstemp replaces the six X's in place and creates the file. It must lie in the target's
  // folder, because rename cannot cross file systems.
  std::string temp = target + ".tmp-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  const DiskOps& ops = GetDiskOps();
  const char* p = static_cast<const char*>(bytes);
  size_t left = length;
  bool ok = true;
  while (ok && left) {
    ssize_t n = ops.write(fd, p, left, target);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) {
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  // mkstemp makes the file readable by its owner only, so the usual mode is set here. The sync has
  // to come before the rename, or a crash could leave the new name on incomplete data.
  ok = ok && ::fchmod(fd, 0644) == 0 && ops.fsync(fd, target) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ops.rename(temp, target) == 0;
  if (!ok) ::unlink(temp.c_str());
  // Done after a failure as well, since a listing read meanwhile may hold the temporary name.
  InvalidateDiskListings();
  // The new name lasts only once its folder is synced too.
  if (ok) {
    // "save/a.dat" syncs "save", "/a.dat" syncs "/" and "a.dat" syncs ".". If only this sync
    // fails, the result is false although the new file is already in place.
    const size_t slash = target.rfind('/');
    ok = SyncDiskFolder(slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/")
                                                                                   : target.substr(0, slash));
  }
  return ok;
}

bool DeleteDiskFile(std::string_view cp932Path) {
  if (cp932Path.empty()) return false;
  bool ok = ::unlink(ResolveDiskPath(cp932Path).c_str()) == 0;
  if (ok) InvalidateDiskListings();
  return ok;
}

bool DiskPathExists(std::string_view cp932Path) {
  if (cp932Path.empty()) return false;
  std::string utf8 = DiskPathFromEngine(cp932Path);
  if (utf8.find_first_of("*?") == std::string::npos) return Exists(ResolveDiskPath(cp932Path));
  std::string folder, last;
  if (!ResolveParent(utf8, folder, last)) return false;
  // Wildcards work in the last component only; a folder part that holds one finds nothing.
  if (folder.find_first_of("*?") != std::string::npos) return false;
  // "BG*.PNG" matches "bg01.png". FNM_PERIOD keeps a leading wildcard from matching names that
  // begin with a dot.
  for (const std::string& name : CachedListing(folder))
    if (::fnmatch(last.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0) return true;
  return false;
}

bool CreateDiskFolders(std::string_view cp932Path) {
  std::string utf8 = DiskPathFromEngine(cp932Path);
  if (utf8.empty()) return false;
  std::string root;
  std::vector<std::string> parts = Components(utf8, root);
  std::string current = root;
  bool created = false;
  for (const std::string& part : parts) {
    std::string next = Join(current, part);
    if (part != "." && part != ".." && !Exists(next)) {
      // An existing folder in another case is used instead of making a twin: with "save" on disk,
      // "Save/common" creates "save/common".
      for (const std::string& name : CachedListing(current))
        if (EqualDiskNames(name, part)) {
          next = Join(current, name);
          break;
        }
      if (!Exists(next)) {
        // mkdir also fails when another thread or process made the folder first, so the path is
        // checked again before giving up.
        if (::mkdir(next.c_str(), 0755) != 0 && !Exists(next)) {
          if (created) InvalidateDiskListings();
          return false;
        }
        created = true;
        InvalidateDiskListings();
      }
    }
    current = next;
  }
  struct stat st;
  // A level that exists may be a plain file, so the end of the path is checked to be a folder.
  return ::stat(current.empty() ? "." : current.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads the disk each time and bypasses the cache, so files made outside the engine show up at
// once.
std::vector<std::string> ListDiskFolder(const std::string& utf8Folder) { return ReadFolder(utf8Folder); }

void InvalidateDiskListings() {
  std::lock_guard<std::mutex> lock(listingMutex);
  listingCache.clear();
}

// Folding ASCII keeps the byte length, so names of different sizes cannot match. Bytes outside A
// to Z must be identical, including accented or Japanese letters.
bool EqualDiskNames(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

}  // namespace orv
