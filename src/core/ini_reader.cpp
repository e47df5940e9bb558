#include "core/ini_reader.h"

#include <algorithm>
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

IniText::IniText(std::string_view text) : text_(text.substr(0, text.find('\0'))) {}

// A byte outside the lead range ends whatever character holds it, so a
// character begins right after the last such byte; from there every lead byte
// takes the byte after it. pos begins a character when an even number of lead
// bytes stands between.
bool IniText::IsCharStart(size_t pos) const {
  size_t run = pos;
  while (run > 0 && IsLeadByte(static_cast<uint8_t>(text_[run - 1]))) --run;
  return (pos - run) % 2 == 0;
}

size_t IniText::FindOnCharStart(std::string_view needle, size_t from) const {
  for (size_t pos = text_.find(needle, from); pos != std::string_view::npos; pos = text_.find(needle, pos + 1))
    if (IsCharStart(pos)) return pos;
  return std::string_view::npos;
}

const IniText::Section& IniText::FindSection(std::string_view section) const {
  auto it = sections_.find(section);
  if (it != sections_.end()) return it->second;
  Section found{std::string_view::npos, std::string_view::npos};
  found.header = FindOnCharStart("[" + std::string(section) + "]", 0);
  if (found.header != std::string_view::npos) {
    // The key search gives up at the next header after a line end (CR LF, or a
    // lone LF so that LF files read like CR LF ones).
    size_t crlf = FindOnCharStart("\r\n[", found.header);
    size_t lf = FindOnCharStart("\n[", found.header);
    found.end = std::min(crlf, lf);
  }
  return sections_.emplace(std::string(section), found).first->second;
}

int IniText::ReadValue(std::string_view section, std::string_view key, void* output, size_t size, int type) const {
  std::string_view text = text_;
  if (text.empty()) return 0;
  if (output && size) std::memset(output, 0, size);

  const Section& found = FindSection(section);
  if (found.header == std::string_view::npos || key.empty()) return 0;
  // The key, searched from the header itself, anywhere before the section's end.
  size_t pos = FindOnCharStart(key, found.header);
  if (pos == std::string_view::npos || pos >= found.end) return 0;
  for (;;) {
    pos = text.find_first_of("=\r\n", pos);
    if (pos == std::string_view::npos) return 0;
    if (!IsCharStart(pos)) {
      ++pos;
      continue;
    }
    if (text[pos] != '=') return 0;
    break;
  }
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

int ReadIniValue(std::string_view text, std::string_view section, std::string_view key, void* output, size_t size,
                 int type) {
  return IniText(text).ReadValue(section, key, output, size, type);
}

bool ReadIniString(const IniText& text, std::string_view section, std::string_view key, size_t size,
                   std::string& out) {
  std::string buffer(size, '\0');
  if (size == 0 || !text.ReadValue(section, key, buffer.data(), size, kIniString)) return false;
  out.assign(buffer.c_str());
  return true;
}

bool ReadIniInt(const IniText& text, std::string_view section, std::string_view key, int32_t& out) {
  int32_t v = 0;
  if (!text.ReadValue(section, key, &v, 4, kIniInteger)) return false;
  out = v;
  return true;
}

}  // namespace orv
