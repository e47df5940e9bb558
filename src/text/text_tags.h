// The markup tags inside texts: one tag read at the layout's cursor and
// applied to the text being laid out (its font, the per-glyph arrays at the
// current index, or the switches the caller passed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

struct TextObject;

// The text of a VALUE tag is at most this many bytes.
inline constexpr size_t kTextValueMax = 1023;
// The attribute text of a tag is cut to this many bytes.
inline constexpr size_t kTagAttributeMax = 511;

// Reads the tag whose "<" stands at source[cursor] and leaves the cursor after
// its ">" (or at the end of the text). valueBuffer (may be null: VALUE inserts
// nothing) receives a VALUE tag's text; centreOut and middleOut (may be null)
// the CENTER and MIDDLE switches. live is false for the measuring walks: no
// voice channel, ruby glyph or read mark is made. 1 when the tag was applied,
// 0 when it was unknown or could not be applied (no effect).
int ParseTextTag(TextObject& text, std::string_view source, size_t& cursor, std::string* valueBuffer,
                 int32_t* centreOut, int32_t* middleOut, bool live);

// The ruby font's height for a text font of the given height: the ruby ratio
// times it (truncated), or 10 without a ratio.
int32_t RubyHeightFor(int32_t fontHeight);

// One line end at source[pos] (CR or LF, and an LF right after it): its
// length, 0 when none stands there.
size_t LineEndLength(std::string_view source, size_t pos);

}  // namespace orv
