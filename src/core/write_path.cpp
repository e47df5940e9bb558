#include "core/write_path.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "core/disk_path.h"
#include "core/file_stream.h"
#include "core/settings.h"
#include "platform/cp932.h"

namespace orv {

namespace {

// The real path of an existing folder given as an engine path (resolved
// ignoring case first); empty when there is no such folder.
std::string RealFolder(std::string_view cp932Folder) {
  const std::string disk = ResolveDiskPath(cp932Folder.empty() ? std::string_view(".") : cp932Folder);
  char resolved[PATH_MAX];
  if (!realpath(disk.c_str(), resolved)) return {};
  struct stat st{};
  return ::stat(resolved, &st) == 0 && S_ISDIR(st.st_mode) ? std::string(resolved) : std::string();
}

bool Inside(const std::string& path, const std::string& root) {
  if (root.empty() || path.empty()) return false;
  if (root == "/") return true;
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

// The components of a '/'-separated path, in order.
template <class Visit>
void ForEachComponent(std::string_view path, Visit visit) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    visit(path.substr(start, end - start));
    start = end + 1;
  }
}

bool IsLink(const std::string& utf8Path) {
  struct stat st{};
  return ::lstat(utf8Path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// True when the write of name into the real folder could land on a symbolic
// link: the name itself, or (the write takes an existing name in another case
// over the one given) any name of the folder equal to it ignoring case. A link
// there would carry a plain open, and every later reader, outside.
bool LastComponentIsLink(const std::string& realFolder, std::string_view cp932Name) {
  const std::string name = Cp932ToUtf8(cp932Name);
  if (IsLink(realFolder + "/" + name)) return true;
  for (const std::string& entry : ListDiskFolder(realFolder))
    if (EqualDiskNames(entry, name) && IsLink(realFolder + "/" + entry)) return true;
  return false;
}

}  // namespace

std::string CheckedWritePath(std::string_view name) {
  if (name.empty() || name.size() >= kMaxPathBytes || name.find('\0') != std::string_view::npos) return {};
  const std::string path = BackslashesToSlashes(name);
  const size_t slash = FindLastChar(path, '/');
  const std::string_view last = slash == std::string_view::npos ? std::string_view(path)
                                                               : std::string_view(path).substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return {};
  bool climbs = false;
  ForEachComponent(path, [&climbs](std::string_view part) { climbs = climbs || part == ".."; });
  if (climbs) return {};
  const std::string_view folderPart = slash == std::string_view::npos ? std::string_view(".")
                                      : slash == 0                    ? std::string_view("/")
                                                                      : std::string_view(path).substr(0, slash);
  const std::string folder = RealFolder(folderPart);
  if (folder.empty()) return {};
  const std::string save = GetSaveFolder();
  if (!Inside(folder, RealFolder(".")) && (save.empty() || !Inside(folder, RealFolder(save)))) return {};
  if (LastComponentIsLink(folder, last)) return {};
  return path;
}

}  // namespace orv
