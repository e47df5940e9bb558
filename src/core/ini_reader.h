// The settings-file reader. Section names and values are CP932 bytes; the
// search steps whole characters. Its matching is deliberately loose (a section
// header or key is found anywhere, the first occurrence wins) because the
// games' settings files were written against exactly this behaviour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

constexpr int kIniString = 1;
constexpr int kIniInteger = 2;
// Longest value (bytes) the reader keeps; longer values count as missing.
constexpr size_t kIniValueMax = 511;

// 1 when a value was found and stored in output (size bytes, zero-filled
// first): type kIniString copies a value shorter than size; type kIniInteger
// (size 4) stores its decimal value as an int32. 0 otherwise.
int ReadIniValue(std::string_view text, std::string_view section, std::string_view key, void* output, size_t size,
                 int type);

// Typed forms of ReadIniValue: false (out unchanged) when the value is missing
// or (for strings) not shorter than size bytes.
bool ReadIniString(std::string_view text, std::string_view section, std::string_view key, size_t size,
                   std::string& out);
bool ReadIniInt(std::string_view text, std::string_view section, std::string_view key, int32_t& out);

}  // namespace orv
