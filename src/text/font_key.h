// The key of a text font as scripts and settings describe it (face, height,
// weight and styles) and what a glyph source reads from it: the font's text
// metrics and one glyph's black box, origin, cell increments and 65 coverage
// levels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv {

// Faces are kept to 31 bytes, cut on a character boundary.
inline constexpr size_t kFaceNameMax = 31;
// Fonts taller than this (either sign of the height) cannot be made.
inline constexpr int32_t kMaxFontHeight = 1024;
inline constexpr int32_t kShiftJisCharset = 128;

// Height > 0: the cell height in pixels; < 0: the em size; 0: the default
// font's size. Weight 0 draws as 400; underline and strike-out are kept but
// draw nothing (glyph outlines carry no lines).
struct FontKey {
  std::string face;  // CP932, at most kFaceNameMax bytes
  int32_t height = 0;
  int32_t weight = 400;
  int32_t italic = 0;
  int32_t underline = 0;
  int32_t strikeOut = 0;
  int32_t charset = kShiftJisCharset;

  bool operator==(const FontKey&) const = default;
};

// The part of the text metrics the engine reads.
struct TextMetrics {
  int32_t height = 0;   // the cell height
  int32_t ascent = 0;   // baseline below the top of the cell
  int32_t descent = 0;  // height - ascent
};

// Where a glyph's bitmap sits relative to its origin, and where the next
// character's origin lies. Origin y counts upwards from the baseline.
struct GlyphMetrics {
  int32_t blackBoxX = 0;
  int32_t blackBoxY = 0;
  int32_t originX = 0;
  int32_t originY = 0;
  int16_t cellIncX = 0;
  int16_t cellIncY = 0;
};

// One glyph as a source reads it: levels 0..64, rows of Pitch() bytes (the
// black-box width rounded up to 4). A glyph without ink reports a 1 x 1 black
// box and no bytes.
struct GlyphBitmap {
  GlyphMetrics metrics;
  std::vector<uint8_t> levels;

  int32_t Pitch() const { return (metrics.blackBoxX + 3) & ~3; }
  size_t ByteCount() const { return levels.size(); }
};

// The two-character glyphs of vertical faces, first character x 65536 +
// second character, read with a quarter turn.
inline constexpr uint32_t kPairBangBang = 0x210021;    // "!!"
inline constexpr uint32_t kPairBangQuery = 0x21003F;   // "!?"
inline constexpr uint32_t kPairQueryBang = 0x3F0021;   // "?!"
inline constexpr uint32_t kPairQueryQuery = 0x3F003F;  // "??"
inline bool IsPairCode(uint32_t code) {
  return code == kPairBangBang || code == kPairBangQuery || code == kPairQueryBang || code == kPairQueryQuery;
}

}  // namespace orv
