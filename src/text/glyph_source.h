// Where glyphs come from: a source opens faces for font keys, and a face gives
// its text metrics and reads glyphs. The program uses FreeType over fontconfig
// (made on the first font opened, closed at shutdown); tests install a fake
// with fixed box metrics.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "text/font_key.h"

namespace orv {

class GlyphFace {
 public:
  virtual ~GlyphFace() = default;
  virtual TextMetrics Metrics() const = 0;
  // Reads one character code (single byte, or lead x 256 + trail) upright or
  // turned a quarter counter-clockwise. False when it cannot be read at all; a
  // code the face lacks reads as its missing-glyph box.
  virtual bool ReadGlyph(uint32_t code, bool quarterTurn, GlyphBitmap& out) = 0;
};

class GlyphSource {
 public:
  virtual ~GlyphSource() = default;
  // A face for the key, whose height is not 0 and at most kMaxFontHeight
  // either way; null when the font cannot be made.
  virtual std::shared_ptr<GlyphFace> OpenFace(const FontKey& key) = 0;
};

// Installs the source every later face is opened from (null: the FreeType
// source, made on the first face opened). Faces already open stay valid.
void InstallGlyphSource(std::shared_ptr<GlyphSource> source);

// Opens a face, sharing one that is open for an equal key. Null for a height
// of 0 or beyond kMaxFontHeight, or when the source cannot make the font.
// A face is closed once nothing holds it.
std::shared_ptr<GlyphFace> OpenGlyphFace(const FontKey& key);

// Shutdown: drops the selected font and the source (FreeType is closed once
// the last face is let go). A later face starts a new source. Returns 1.
int CloseGlyphSource();

// The FreeType source.
std::shared_ptr<GlyphSource> MakeFreeTypeSource();

// The installed font the FreeType source takes for a face (CP932) and style.
struct ResolvedFont {
  std::string family;  // empty: none found
  std::string file;
  bool coversKana = false;
  bool emboldened = false;  // bold drawn by widening the regular outlines
  bool slanted = false;     // italic drawn by slanting the upright outlines
};
ResolvedFont ResolveFontFace(std::string_view face, int32_t weight = 400, int32_t italic = 0);

}  // namespace orv
