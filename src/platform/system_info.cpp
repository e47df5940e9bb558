/*
 * Builds short descriptions of the machine from text files under a given root, plus the version of
 * SDL. Small helpers read a whole file, pick the value of a key and strip blanks and quotes; one
 * function per topic joins the pieces in UTF-8. ReadSystemInformationFrom then passes each result
 * through InfoText, which converts it to CP932 and cuts it to its field. A source that cannot be
 * read yields empty text rather than an error.
 */
#include "platform/system_info.h"

#include <SDL.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/cp932.h"

namespace orv {
namespace {

// Reads to the end of the stream instead of asking for the size, since files in /proc report a
// size of 0.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string Trim(std::string s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  size_t e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The value of "key<sep>value" on the first line that has it.
std::string FindValue(const std::string& text, const std::string& key, char sep) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Splits at the first separator, so the value may contain more of them. The key is trimmed
    // before comparing because /proc/cpuinfo pads it with tabs: "model name\t: X" gives "X".
    size_t at = line.find(sep);
    if (at == std::string::npos || Trim(line.substr(0, at)) != key) continue;
    return Trim(line.substr(at + 1));
  }
  return {};
}

std::string Unquote(std::string s) {
  // Strips one pair of equal quotes; a lone quote or an unmatched pair stays, and escapes inside
  // are not decoded.
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
    return s.substr(1, s.size() - 2);
  return s;
}

std::string OsText(const std::string& root) {
  std::string name = Unquote(FindValue(ReadText(root + "/etc/os-release"), "PRETTY_NAME", '='));
  std::string kernel = Trim(ReadText(root + "/proc/sys/kernel/osrelease"));
  if (kernel.empty()) return name;
  if (name.empty()) return "Linux " + kernel;
  return name + ", Linux " + kernel;
}

std::string CpuText(const std::string& root) {
  std::string info = ReadText(root + "/proc/cpuinfo");
  std::string model = FindValue(info, "model name", ':');
  if (model.empty()) return {};
  int count = 0;
  std::istringstream in(info);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("processor", 0) == 0 && line.find(':') != std::string::npos) ++count;
  if (count > 0) model += " (" + std::to_string(count) + (count == 1 ? " CPU)" : " CPUs)");
  return model;
}

std::string MemoryText(const std::string& root) {
  std::string total = FindValue(ReadText(root + "/proc/meminfo"), "MemTotal", ':');
  if (total.empty()) return {};
  // Parsing stops at the unit: "8046592 kB" gives 8046592, and / 1024 makes 7858. The division
  // rounds down.
  unsigned long long kb = std::strtoull(total.c_str(), nullptr, 10);
  return std::to_string(kb / 1024) + "MB RAM";
}

std::string GraphicsText() {
  SDL_version v;
  // Asks the library loaded at run time, not the headers, and works before SDL is initialised.
  SDL_GetVersion(&v);
  return "SDL " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

// The first display adapter: its kernel driver and PCI ids.
std::string VideoText(const std::string& root) {
  std::string drm = root + "/sys/class/drm";
  std::vector<std::string> cards;
  if (DIR* dir = opendir(drm.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      // Names with a hyphen, such as card0-HDMI-A-1, are connectors of a card, not adapters.
      if (name.rfind("card", 0) == 0 && name.find('-') == std::string::npos) cards.push_back(name);
    }
    closedir(dir);
  }
  // readdir promises no order; sorting makes the choice repeatable. It compares text, so card10
  // comes before card2.
  std::sort(cards.begin(), cards.end());
  for (const std::string& card : cards) {
    std::string device = drm + "/" + card + "/device";
    std::string vendor = Trim(ReadText(device + "/vendor"));
    std::string id = Trim(ReadText(device + "/device"));
    std::string driver = FindValue(ReadText(device + "/uevent"), "DRIVER", '=');
    // A card with neither a vendor id nor a driver says nothing useful, so the next one is tried.
    // With only one of the two, the card's name replaces the driver or the ids are left out.
    if (vendor.empty() && driver.empty()) continue;
    std::string text = driver.empty() ? card : driver;
    if (!vendor.empty()) text += " (" + vendor + ":" + id + ")";
    return text;
  }
  return {};
}

}  // namespace

std::string InfoText(const std::string& utf8, size_t size, bool dropQuestionMarks) {
  std::string text = Utf8ToCp932(utf8);
  if (dropQuestionMarks) {
    std::string kept;
    for (size_t pos = 0; pos < text.size();) {
      // Steps by whole characters, so that only a single-byte '?' is dropped and double-byte
      // characters are copied intact.
      size_t len = CharLength(text, pos);
      if (!(len == 1 && text[pos] == '?')) kept.append(text, pos, len);
      pos += len;
    }
    text.swap(kept);
  }
  // Leaves room for the terminating zero: size 128 keeps at most 127 bytes. The size must be at
  // least 1, as 0 would wrap round to a huge limit.
  return std::string(CutOnCharBoundary(text, size - 1));
}

SystemInformation ReadSystemInformationFrom(const std::string& root) {
  SystemInformation info;
  info.os = InfoText(OsText(root), kInfoTextSize, true);
  info.cpu = InfoText(CpuText(root), kInfoTextSize, true);
  info.memory = InfoText(MemoryText(root), kInfoTextSize, false);
  info.graphics = InfoText(GraphicsText(), kInfoTextSize, true);
  info.video = InfoText(VideoText(root), kVideoInfoTextSize, true);
  return info;
}

}  // namespace orv
