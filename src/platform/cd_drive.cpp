/*
 * Finds where a disc is mounted by joining two system listings on the device they name. The
 * by-label folder turns a label into resolved device paths, and the mount table turns ISO 9660 and
 * UDF mounts into folder and source pairs. The first pair in folder order whose resolved source is
 * among those devices gives the answer. Labels and folders are handled as UTF-8 inside and
 * converted from and to CP932 only at the public function.
 */
#include "platform/cd_drive.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/cp932.h"

namespace orv {
namespace {

struct DiscMount {
  std::string folder;  // UTF-8, escapes decoded
  std::string source;  // the device
};

// Returns -1 for a non-digit, which makes the caller keep a malformed escape as plain text.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// mountinfo writes space, tab, newline and backslash as \ooo.
std::string DecodeOctalEscapes(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size()) {
      std::string_view digits = text.substr(i + 1, 3);
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        // For example, \040 gives 0 * 64 + 4 * 8 + 0 = 32, a space.
        out.push_back(static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// udev writes unsafe bytes of a label as \xHH.
std::string DecodeHexEscapes(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      int high = HexDigit(text[i + 2]), low = HexDigit(text[i + 3]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 3;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::vector<DiscMount> DiscMounts(const std::string& root) {
  std::vector<DiscMount> mounts;
  std::ifstream in(root + "/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<std::string> parts;
    for (std::string f; fields >> f;) parts.push_back(f);
    // A varying number of optional fields precedes the lone dash, so type and source are found
    // from it, not by a fixed index.
    auto dash = std::find(parts.begin(), parts.end(), "-");
    if (parts.size() < 5 || dash == parts.end() || parts.end() - dash < 3) continue;
    const std::string& type = *(dash + 1);
    if (type != "iso9660" && type != "udf") continue;
    // Decoding waits until the line is split, otherwise a folder name with a space would break
    // into two fields.
    mounts.push_back({DecodeOctalEscapes(parts[4]), DecodeOctalEscapes(*(dash + 2))});
  }
  std::sort(mounts.begin(), mounts.end(), [](const DiscMount& a, const DiscMount& b) { return a.folder < b.folder; });
  return mounts;
}

// Follows symbolic links to one absolute path; empty when the path can't be resolved.
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The resolved devices whose by-label name is the label.
std::vector<std::string> DevicesLabelled(const std::string& root, const std::string& utf8Label) {
  std::vector<std::string> devices;
  std::string folder = root + "/dev/disk/by-label";
  DIR* dir = opendir(folder.c_str());
  if (!dir) return devices;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || DecodeHexEscapes(name) != utf8Label) continue;
    std::string device = RealPath(folder + "/" + name);
    if (!device.empty()) devices.push_back(device);
  }
  closedir(dir);
  return devices;
}

}  // namespace

std::string FindCdDriveByLabel(std::string_view label, const std::string& root) {
  if (label.empty()) return {};
  std::vector<std::string> devices = DevicesLabelled(root, Cp932ToUtf8(label));
  if (devices.empty()) return {};
  for (const DiscMount& mount : DiscMounts(root)) {
    // Only an absolute path can name a device node here.
    if (mount.source.empty() || mount.source[0] != '/') continue;
    // Both sides are resolved, so a source that is itself a link still matches.
    std::string device = RealPath(root + mount.source);
    if (!device.empty() && std::find(devices.begin(), devices.end(), device) != devices.end())
      return Utf8ToCp932(mount.folder);
  }
  return {};
}

}  // namespace orv
