// Where glyphs come from: a source opens faces for font keys, and a face gives
// its text metrics and reads glyphs. The program uses FreeType over fontconfig
// (made on the first font opened, closed at shutdown); tests install a fake
// with fixed box metrics.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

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

  // The glyph as ReadGlyph gives it, read on the first call for the code and
  // turn and kept with the face: later calls share that read. Null when it
  // cannot be read (a failed read is not kept). A face keeps up to
  // kKeptGlyphBytes of glyphs; past that it starts its store afresh (the
  // glyphs already handed out stay valid).
  std::shared_ptr<const GlyphBitmap> Glyph(uint32_t code, bool quarterTurn);
  static constexpr size_t kKeptGlyphBytes = size_t{16} << 20;

 private:
  std::mutex keptMutex_;
  std::unordered_map<uint64_t, std::shared_ptr<const GlyphBitmap>> kept_;
  size_t keptBytes_ = 0;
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
// The kKeptFaces faces opened last stay open, with the glyphs they read, while
// nothing else holds them (a text or the backlog page makes its font anew each
// time from the same settings); any other face is closed once nothing holds it.
inline constexpr size_t kKeptFaces = 4;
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
