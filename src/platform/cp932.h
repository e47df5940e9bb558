// Shift-JIS (code page 932) helpers. Every engine string is CP932 bytes; these
// are the only routines that know where a character starts and ends, so every
// scanner steps whole characters through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// 0x81-0x9F and 0xE0-0xFC start a double-byte character.
constexpr bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// 0xA1-0xDF are single-byte half-width kana.
constexpr bool IsHalfWidthKana(uint8_t b) { return b >= 0xA1 && b <= 0xDF; }

// Length in bytes of the character at text[pos]: 2 for a lead byte followed by
// another byte, else 1 (a lead byte at the very end counts as one byte). 0 at the end.
size_t CharLength(std::string_view text, size_t pos);
// Position of the character after the one at pos.
inline size_t NextCharPos(std::string_view text, size_t pos) { return pos + CharLength(text, pos); }
// Character code at pos: the single byte, or lead * 256 + trail. 0 at the end.
uint32_t CharCodeAt(std::string_view text, size_t pos);
// Appends a character code (one or two bytes) to out.
void AppendCharCode(std::string& out, uint32_t code);
// Number of characters (double-byte ones count once).
size_t CountChars(std::string_view text);

// The ideographic (double-byte) space 0x81 0x40.
constexpr uint32_t kWideSpace = 0x8140;
// Length of the blank at pos (space, tab, CR, LF or the double-byte space), or 0.
size_t BlankLength(std::string_view text, size_t pos);
// Skips blanks from pos, returning the first position that is not one.
size_t SkipBlanks(std::string_view text, size_t pos);
// Text without leading and trailing blanks.
std::string_view TrimBlanks(std::string_view text);

// ASCII case folding that leaves double-byte characters (whose trail bytes may
// be ASCII letters) untouched.
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);
void AsciiLowerInPlace(std::string& text);
// Compares two texts with ASCII letters folded, stepping whole characters.
// Returns <0, 0 or >0 like strcmp.
int CompareNoCase(std::string_view a, std::string_view b);
inline bool EqualsNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// Finds the first character equal to the single byte c (never a trail byte).
// Returns npos when absent.
size_t FindChar(std::string_view text, char c, size_t from = 0);
// Finds the last such character.
size_t FindLastChar(std::string_view text, char c);
// Replaces every '\' character (not trail bytes 0x5C) by '/'.
std::string BackslashesToSlashes(std::string_view text);

// The longest prefix of text of at most maxBytes bytes that does not cut a
// double-byte character. Fixed-size name fields are filled with this.
std::string_view CutOnCharBoundary(std::string_view text, size_t maxBytes);

// Conversions at the boundary (disk paths, window titles, message boxes, fonts).
// Bytes that cannot be converted become U+FFFD / '?'.
std::string Cp932ToUtf8(std::string_view cp932);
std::string Utf8ToCp932(std::string_view utf8);
// Unicode code point of one CP932 character code, or 0 when it maps to none.
uint32_t Cp932CodeToUnicode(uint32_t code);

}  // namespace orv
