/*
 * Decides which targets are handed to the desktop shell. A web address passes on its scheme and
 * bytes; a file must resolve to a real path below an allowed root and be a folder or a
 * non-executable regular file. OpenShellTarget tries the address, then the working folder, then a
 * labelled disc, and reports refusals on stderr. The save folder takes a shorter path, as it comes
 * from the settings.
 */
#include "core/shell_targets.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/disk_path.h"
#include "core/settings.h"
#include "platform/cd_drive.h"
#include "platform/cp932.h"
#include "platform/shell_open.h"

namespace orv {

namespace {

// Resolves links and needs an existing path, so empty also means not found.
std::string RealPath(const std::string& utf8Path) {
  char resolved[PATH_MAX];
  return realpath(utf8Path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool Inside(const std::string& path, const std::string& root) {
  if (root.empty() || path.empty()) return false;
  if (root == "/") return true;
  // The slash after the root keeps "/game2/a" from counting as inside "/game". The root itself is
  // not inside, and "/" is handled above because it already ends in the slash.
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

bool HasControlByte(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

bool EndsWithDesktop(std::string_view name) {
  constexpr std::string_view kSuffix = ".desktop";
  if (name.size() < kSuffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - kSuffix.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    const char c = (tail[i] >= 'A' && tail[i] <= 'Z') ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
    if (c != kSuffix[i]) return false;
  }
  return true;
}

// Compares whole components: "a/../b" is caught, "a..b" is not. A trailing slash leaves an empty
// last name, so "docs/" is caught too.
bool ClimbsOrEmpty(std::string_view slashed) {
  size_t start = 0;
  while (start <= slashed.size()) {
    size_t end = slashed.find('/', start);
    if (end == std::string_view::npos) end = slashed.size();
    if (slashed.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  const size_t last = FindLastChar(slashed, '/');
  return (last == std::string_view::npos ? slashed : slashed.substr(last + 1)).empty();
}

void Refused(std::string_view what, std::string_view cp932Target) {
  std::fprintf(stderr, "orvanth: System: %.*s \"%s\" was not opened\n", static_cast<int>(what.size()), what.data(),
               Cp932ToUtf8(cp932Target).c_str());
}

}  // namespace

std::string CheckedWebAddress(std::string_view cp932Target) {
  constexpr std::string_view kHttp = "http://", kHttps = "https://";
  const size_t scheme = cp932Target.starts_with(kHttp)    ? kHttp.size()
                        : cp932Target.starts_with(kHttps) ? kHttps.size()
                                                          : 0;
  if (scheme == 0 || cp932Target.size() == scheme || HasControlByte(cp932Target)) return {};
  return Cp932ToUtf8(cp932Target);
}

std::string CheckedOpenFile(std::string_view cp932Folder, std::string_view cp932Target) {
  if (cp932Target.empty() || cp932Folder.empty() || HasControlByte(cp932Target)) return {};
  const std::string target = BackslashesToSlashes(cp932Target);
  if (target[0] == '/' || ClimbsOrEmpty(target)) return {};
  const std::string root = RealPath(ResolveDiskPath(cp932Folder));
  if (root.empty()) return {};
  std::string folder(cp932Folder);
  if (folder.back() != '/' && folder.back() != '\\') folder += '/';
  const std::string file = RealPath(ResolveDiskPath(folder + target));
  // Compared after resolving, so a link that leads out of the folder is refused.
  if (!Inside(file, root)) return {};
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0) return {};
  if (S_ISREG(st.st_mode)) {
    // Tested on regular files only, since folders carry these bits as search permission.
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return {};
  } else if (!S_ISDIR(st.st_mode)) {
    return {};
  }
  // Both names are tested, as a link and its destination can end differently.
  if (EndsWithDesktop(file) || EndsWithDesktop(target)) return {};
  return file;
}

bool OpenShellTarget(std::string_view cp932Target, std::string_view label, std::string_view cdPath,
                     const std::string& cdRoot) {
  // A target starting this way is settled here and never looked up as a file.
  if (cp932Target.starts_with("http")) {
    const std::string address = CheckedWebAddress(cp932Target);
    if (address.empty()) {
      Refused("the address", cp932Target);
      return false;
    }
    return OpenWithShell(address);
  }
  const std::string file = CheckedOpenFile(".", cp932Target);
  // If the shell fails to open the file, the disc is still tried.
  if (!file.empty() && OpenWithShell(file)) return true;
  if (!label.empty() && !cdPath.empty()) {
    const std::string mount = FindCdDriveByLabel(label, cdRoot);
    if (!mount.empty()) {
      const std::string onDisc = CheckedOpenFile(mount, cdPath);
      if (!onDisc.empty()) return OpenWithShell(onDisc);
      Refused("the disc file", cdPath);
      return false;
    }
  }
  // Only a rejected path is reported here, not a failed launch.
  if (file.empty()) Refused("the file", cp932Target);
  return false;
}

bool OpenSaveFolderInShell() {
  const std::string save = GetSaveFolder();
  // An unset folder stays empty and is refused below without being resolved.
  const std::string folder = save.empty() ? std::string() : RealPath(ResolveDiskPath(save));
  struct stat st{};
  if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "orvanth: the save folder \"%s\" does not exist and was not opened\n",
                 Cp932ToUtf8(save).c_str());
    return false;
  }
  return OpenWithShell(folder);
}

}  // namespace orv
