/*
 * Measures characters and turns their coverage levels into coloured pixels, reading from the face
 * selected at the time of the call. MeasureGlyph gives a layout its slot values, MeasureTextImage
 * the size for an image, and RasterizeGlyphs fills such an image through DrawLevels. Pair codes
 * take a path of their own: two quarter-turned characters are read separately and stacked, the
 * second on top. Drawing also leaves alpha values and pitch in the font object, which therefore
 * carries state from the last character drawn.
 */
#include "text/glyph_raster.h"

#include <algorithm>

#include "core/settings.h"
#include "text/font_object.h"

namespace orv {

namespace {

// The selected font's glyph: read once per face and code, then shared.
std::shared_ptr<const GlyphBitmap> ReadSelected(uint32_t code, bool quarterTurn) {
  std::shared_ptr<GlyphFace> face = SelectedFace();
  return face ? face->Glyph(code, quarterTurn) : nullptr;
}

// Rows of a glyph as its byte count gives them.
int32_t RowsOf(const GlyphBitmap& g) { return static_cast<int32_t>(g.ByteCount() / static_cast<size_t>(g.Pitch())); }

int32_t PairYOffset(uint32_t code) {
  switch (code) {
    case kPairBangBang:
    case kPairQueryBang: return 4;
    case kPairBangQuery: return 2;
    default: return 1;
  }
}

// Rows between the second character's last row and the first character.
int32_t PairGap(uint32_t code, int32_t fontHeight) {
  // Heights other than 40 and 32 share the last column: kPairBangQuery gets 8 rows at 40, 7 at 32
  // and 4 at 24.
  const int column = fontHeight == 40 ? 0 : fontHeight == 32 ? 1 : 2;
  static const int32_t gaps[4][3] = {{12, 12, 6}, {8, 7, 4}, {4, 3, 2}, {2, 1, 1}};
  switch (code) {
    case kPairBangBang: return gaps[0][column];
    case kPairBangQuery: return gaps[1][column];
    case kPairQueryBang: return gaps[2][column];
    default: return gaps[3][column];
  }
}

// first() and second() dereference the pointers, so they may be called only after ReadPair
// returned true.
struct PairRead {
  std::shared_ptr<const GlyphBitmap> firstRead, secondRead;
  int32_t pitch = 0;
  const GlyphBitmap& first() const { return *firstRead; }
  const GlyphBitmap& second() const { return *secondRead; }
};

bool ReadPair(uint32_t code, PairRead& pair) {
  // The low 16 bits hold the second character and the high 16 the first: 0x0021003F would split
  // into '!' first and '?' second.
  pair.secondRead = ReadSelected(code & 0xFFFF, true);
  if (!pair.secondRead) return false;
  pair.firstRead = ReadSelected(code >> 16, true);
  if (!pair.firstRead) return false;
  pair.pitch = std::max(pair.first().Pitch(), pair.second().Pitch());
  return true;
}

// Writes the glyph's levels as alpha over colour with its top-left corner at
// (left, top), and keeps the alpha values in the font's glyph buffer.
void DrawLevels(FontObject* font, const GlyphBitmap& g, uint32_t* pixels, int32_t destWidth, int32_t destRows,
                int32_t left, int32_t top, bool dash) {
  const int32_t pitch = g.Pitch(), rows = RowsOf(g);
  // Replaced on each call, so after a pair only the first character's values remain, because it is
  // drawn last.
  font->glyphPitch = pitch;
  font->glyphBuffer.assign(g.levels.size(), 0);
  const uint32_t colour = font->textColour & 0xFFFFFF;
  // Columns past the black box keep alpha 0 in the buffer. With left 1 and a destination 20 wide,
  // a 20 wide glyph is drawn up to its column 18.
  const int32_t width = std::min(g.metrics.blackBoxX, pitch);
  // The columns that land inside the destination.
  const int32_t first = std::max(0, -left), end = std::min(width, destWidth - left);
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* levels = g.levels.data() + static_cast<size_t>(r) * pitch;
    uint8_t* alphas = font->glyphBuffer.data() + static_cast<size_t>(r) * pitch;
    const int32_t y = top + r;
    // A row outside the destination gets no pixels, yet its alphas are still computed for the
    // buffer.
    uint32_t* row = y >= 0 && y < destRows ? pixels + static_cast<size_t>(y) * destWidth : nullptr;
    if (!dash) {
      for (int32_t c = 0; c < width; ++c) {
        // Levels are capped at 64: 1 becomes alpha 3, 32 becomes 127 and 64 becomes 255, while 0
        // stays clear.
        const int level = std::min<int>(levels[c], 64);
        alphas[c] = level == 0 ? 0 : static_cast<uint8_t>(level * 4 - 1);
      }
      if (!row) continue;
      for (int32_t c = first; c < end; ++c) {
        const uint32_t alpha = alphas[c];
        row[left + c] = alpha == 0 ? row[left + c] : alpha << 24 | colour;
      }
      continue;
    }
    int inked = 0;
    for (int32_t c = 0; c < width; ++c) {
      const uint8_t level = std::min<uint8_t>(levels[c], 64);
      if (level == 0) continue;
      const uint8_t alpha = static_cast<uint8_t>(level * 4 - 1);
      alphas[c] = alpha;
      if (!row) continue;
      const uint32_t value = static_cast<uint32_t>(alpha) << 24 | colour;
      const int32_t x = left + c;
      // The third inked pixel of a dash row spreads its value over the two columns to its left:
      // levels 10, 20 and 40 side by side all show alpha 159. The buffer keeps 39, 79 and 159.
      if (++inked == 3)
        for (int32_t k = 1; k <= 2; ++k)
          if (x - k >= 0 && x - k < destWidth) row[x - k] = value;
      if (x >= 0 && x < destWidth) row[x] = value;
    }
  }
}

void CopyMetrics(GlyphMetrics* out, const GlyphBitmap& g) {
  if (out) *out = g.metrics;
}

}  // namespace

int MeasureGlyph(GlyphSlot* slot) {
  if (!slot) return 0;
  const TextMetrics tm = SelectedTextMetrics();
  const uint32_t code = slot->code;
  if (IsPairCode(code)) {
    PairRead pair;
    if (!ReadPair(code, pair)) return 0;
    const int32_t secondRows = RowsOf(pair.second());
    slot->pitch = pair.pitch;
    slot->rows = secondRows + static_cast<int32_t>(pair.first().ByteCount() / static_cast<size_t>(pair.pitch));
    slot->height = secondRows + slot->rows;
    slot->advance = pair.first().metrics.cellIncX ? pair.first().metrics.cellIncX : pair.pitch;
    slot->cellIncY = pair.first().metrics.cellIncY;
    slot->originX = 0;
    slot->yOffset = PairYOffset(code);
    return 1;
  }
  const std::shared_ptr<const GlyphBitmap> read = ReadSelected(code, false);
  if (!read) return 0;
  const GlyphBitmap& g = *read;
  slot->pitch = g.Pitch();
  slot->rows = IsSpaceCode(code) ? g.metrics.blackBoxY : RowsOf(g);
  slot->originX = g.metrics.originX;
  // Distance from the line's top down to the glyph's: ascent 30 and originY 26 give 4.
  slot->yOffset = tm.ascent - g.metrics.originY;
  slot->advance = g.metrics.cellIncX ? g.metrics.cellIncX : slot->pitch;
  slot->cellIncY = g.metrics.cellIncY;
  slot->height = tm.height;
  return 1;
}

int MeasureTextImage(uint32_t code, int32_t* width, int32_t* height) {
  if (!width || !height) return 0;
  if (IsPairCode(code)) {
    PairRead pair;
    if (!ReadPair(code, pair)) return 0;
    *width = pair.pitch;
    *height = RowsOf(pair.second()) + static_cast<int32_t>(pair.first().ByteCount() / static_cast<size_t>(pair.pitch)) + 8;
    return 1;
  }
  const std::shared_ptr<const GlyphBitmap> read = ReadSelected(code, false);
  if (!read) return 0;
  const GlyphBitmap& g = *read;
  // Tested ahead of the byte-based sizes: a space is sized by its cell width and the font height,
  // raised to 1 so that neither side is 0.
  if (IsSpaceCode(code)) {
    *width = std::max<int32_t>(g.metrics.cellIncX, 1);
    *height = std::max<int32_t>(SelectedTextMetrics().height, 1);
  } else if (g.levels.empty()) {
    *width = *height = 1;  // a tab or control character: a clear 1 x 1 image
  } else {
    *width = g.Pitch();
    *height = RowsOf(g);
  }
  return 1;
}

int RasterizeGlyphs(FontObject* font, GlyphMetrics* metrics, uint32_t* pixels, int32_t destWidth,
                    int32_t destRows, uint32_t code) {
  if (!font || !pixels || destWidth <= 0 || destRows <= 0) return 0;
  if (IsPairCode(code)) {
    PairRead pair;
    if (!ReadPair(code, pair)) return 0;
    const uint32_t first = code >> 16, second = code & 0xFFFF;
    DrawLevels(font, pair.second(), pixels, destWidth, destRows, second == '?' ? 1 : 0, 0, false);
    const int32_t height = font->key.height ? font->key.height : GetFontSettings().size;
    // A second character of 20 rows and a gap of 7 put the first one at row 27.
    const int32_t top = RowsOf(pair.second()) + PairGap(code, height);
    DrawLevels(font, pair.first(), pixels, destWidth, destRows, first == '?' ? 1 : 0, top, false);
    CopyMetrics(metrics, pair.first());
    return 1;
  }
  const std::shared_ptr<const GlyphBitmap> read = ReadSelected(code, false);
  if (!read) return 0;
  const GlyphBitmap& g = *read;
  // No pixels are written for a space; clearing the buffer drops the values of the character drawn
  // before.
  if (IsSpaceCode(code)) {
    font->glyphBuffer.clear();
    font->glyphPitch = g.Pitch();
  } else {
    DrawLevels(font, g, pixels, destWidth, destRows, 0, 0, code == kDashCode);
  }
  CopyMetrics(metrics, g);
  return 1;
}

}  // namespace orv
