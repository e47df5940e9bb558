#include "core/ini_reader.h"

#include <cstring>

#include "core/utilities.h"
#include "platform/cp932.h"

namespace orv {
namespace {

bool IsValueBlank(std::string_view text, size_t pos) { return BlankLength(text, pos) != 0; }

// True when the value ends at the blank at pos: two blanks, a blank before a
// line end, or a blank before a ';' comment. A line feed always ends it, so
// that files with LF line ends read like CR LF ones (where the CR ends it).
bool EndsValue(std::string_view text, size_t pos) {
  if (text[pos] == '\n') return true;
  size_t next = pos + BlankLength(text, pos);
  if (next >= text.size()) return false;
  return IsValueBlank(text, next) || text[next] == ';';
}

}  // namespace

int ReadIniValue(std::string_view text, std::string_view section, std::string_view key, void* output, size_t size,
                 int type) {
  size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  if (text.empty()) return 0;
  if (output && size) std::memset(output, 0, size);

  std::string header = "[" + std::string(section) + "]";
  size_t pos = 0;
  while (pos < text.size() && text.compare(pos, header.size(), header) != 0) pos = NextCharPos(text, pos);
  if (pos >= text.size()) return 0;

  // The key, searched from the header itself; the next header after a line end stops it.
  for (;;) {
    if (pos >= text.size()) return 0;
    if (text.compare(pos, 3, "\r\n[") == 0 || text.compare(pos, 2, "\n[") == 0) return 0;
    if (!key.empty() && text.compare(pos, key.size(), key) == 0) break;
    pos = NextCharPos(text, pos);
  }
  while (pos < text.size() && text[pos] != '=') {
    if (text[pos] == '\r' || text[pos] == '\n') return 0;
    pos = NextCharPos(text, pos);
  }
  if (pos >= text.size()) return 0;
  pos = SkipBlanks(text, pos + 1);

  std::string value;
  while (pos < text.size()) {
    if (IsValueBlank(text, pos) && EndsValue(text, pos)) break;
    size_t n = CharLength(text, pos);
    if (value.size() + n > kIniValueMax) return 0;
    value.append(text.substr(pos, n));
    pos += n;
  }
  while (!value.empty() && value.back() == ' ') value.pop_back();
  if (value.empty()) return 0;

  if (type == kIniString) {
    if (value.size() >= size || !output) return 0;
    std::memcpy(output, value.data(), value.size());
    return 1;
  }
  if (type == kIniInteger && size == 4 && output) {
    int32_t v = TextToInt32(value);
    std::memcpy(output, &v, 4);
    return 1;
  }
  return 0;
}

bool ReadIniString(std::string_view text, std::string_view section, std::string_view key, size_t size,
                   std::string& out) {
  std::string buffer(size, '\0');
  if (size == 0 || !ReadIniValue(text, section, key, buffer.data(), size, kIniString)) return false;
  out.assign(buffer.c_str());
  return true;
}

bool ReadIniInt(std::string_view text, std::string_view section, std::string_view key, int32_t& out) {
  int32_t v = 0;
  if (!ReadIniValue(text, section, key, &v, 4, kIniInteger)) return false;
  out = v;
  return true;
}

}  // namespace orv
