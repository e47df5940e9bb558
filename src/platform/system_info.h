// The five system-information texts shown to scripts (operating system,
// processor, memory, graphics library version, display adapter), read from
// /etc/os-release, /proc and /sys. CP932, each cut to its field size.
#pragma once

#include <cstddef>
#include <string>

namespace orv {

struct SystemInformation {
  std::string os;       // e.g. "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-13-amd64"
  std::string cpu;      // e.g. "Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz (8 CPUs)"
  std::string memory;   // e.g. "7858MB RAM"
  std::string graphics; // the version of the graphics library, e.g. "SDL 2.26.5"
  std::string video;    // e.g. "i915 (0x8086:0x5917)"
};

// Field sizes in bytes, terminating zero included.
constexpr size_t kInfoTextSize = 128;
constexpr size_t kVideoInfoTextSize = 512;

// Reads the texts from the files under root ("" for the real system). A file
// that is missing leaves its text empty.
SystemInformation ReadSystemInformationFrom(const std::string& root);

// Converts a UTF-8 text for a field: to CP932, optionally dropping every '?'
// (which also stands for characters CP932 lacks), cut to size - 1 bytes on a
// character boundary.
std::string InfoText(const std::string& utf8, size_t size, bool dropQuestionMarks);

}  // namespace orv
