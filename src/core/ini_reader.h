// The settings-file reader. Section names and values are CP932 bytes; the
// search steps whole characters. Its matching is deliberately loose (a section
// header or key is found anywhere, the first occurrence wins) because the
// games' settings files were written against exactly this behaviour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

constexpr int kIniString = 1;
constexpr int kIniInteger = 2;
// Longest value (bytes) the reader keeps; longer values count as missing.
constexpr size_t kIniValueMax = 511;

// A settings text prepared once for many lookups: cut at its first zero byte
// and each section's header and end found once, so that a lookup costs a byte
// search rather than a character walk over the whole text. Whether a match
// begins a character is read from the bytes just before it. Lookups give
// exactly what a walk gives. The text must outlive the record; one thread uses
// it at a time.
class IniText {
 public:
  IniText(std::string_view text);
  IniText(const std::string& text) : IniText(std::string_view(text)) {}
  IniText(const char* text) : IniText(std::string_view(text)) {}

  // ReadIniValue over this text.
  int ReadValue(std::string_view section, std::string_view key, void* output, size_t size, int type) const;

 private:
  struct Section {
    size_t header;  // the '[' of its first header, or npos
    size_t end;     // the first line end followed by '[' after it
  };
  // The first occurrence at or after from that begins a character, or npos.
  size_t FindOnCharStart(std::string_view needle, size_t from) const;
  const Section& FindSection(std::string_view section) const;

  // True when a character begins at pos (the bytes before it decide).
  bool IsCharStart(size_t pos) const;

  std::string_view text_;
  mutable std::map<std::string, Section, std::less<>> sections_;
};

// 1 when a value was found and stored in output (size bytes, zero-filled
// first): type kIniString copies a value shorter than size; type kIniInteger
// (size 4) stores its decimal value as an int32. 0 otherwise.
int ReadIniValue(std::string_view text, std::string_view section, std::string_view key, void* output, size_t size,
                 int type);

// Typed forms of ReadIniValue: false (out unchanged) when the value is missing
// or (for strings) not shorter than size bytes.
bool ReadIniString(const IniText& text, std::string_view section, std::string_view key, size_t size,
                   std::string& out);
bool ReadIniInt(const IniText& text, std::string_view section, std::string_view key, int32_t& out);

}  // namespace orv
