// A sheet of real glyphs (kana, kanji, Latin, the pair glyphs of a vertical
// face; sizes 16, 24 and 40; bold and italic) drawn through the font record
// and the glyph-image maker. When ORV_E2E_PNG_DIR names a folder the sheet is
// written there as glyph-sheet.png to be looked at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "compositor/image.h"
#include "compositor/image_object.h"
#include "core/settings.h"
#include "platform/cp932.h"
#include "support/image_fixtures.h"
#include "text/font_object.h"
#include "text/glyph_image.h"
#include "text/glyph_raster.h"
#include "text/glyph_source.h"

namespace orv {
namespace {

constexpr int kSheetWidth = 1024, kSheetHeight = 560;

struct Sheet {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kSheetWidth) * kSheetHeight, 0xFFFFFFFF);
  // Blends a glyph image (alpha over its colour) at (x, top).
  void Put(const Image& image, int x, int top) {
    for (int r = 0; r < image.rows; ++r)
      for (int c = 0; c < image.width; ++c) {
        const int px = x + c, py = top + r;
        if (px < 0 || py < 0 || px >= kSheetWidth || py >= kSheetHeight) continue;
        const uint32_t s = image.pixels[size_t(r) * image.stride + c], a = s >> 24;
        uint32_t& d = pixels[size_t(py) * kSheetWidth + px];
        uint32_t out = 0xFF000000;
        for (int shift = 0; shift < 24; shift += 8) {
          const uint32_t sc = s >> shift & 0xFF, dc = d >> shift & 0xFF;
          out |= ((sc * a + dc * (255 - a)) / 255) << shift;
        }
        d = out;
      }
  }
};

// Draws a CP932 line with the font; returns the ink drawn (glyph pixels with
// alpha) and moves x along.
int64_t DrawLine(Sheet& sheet, FontObject& font, std::string_view text, int x, int top, bool vertical = false) {
  int64_t ink = 0;
  for (size_t i = 0; i < text.size();) {
    uint32_t code = CharCodeAt(text, i);
    i = NextCharPos(text, i);
    if (vertical && (code == '!' || code == '?') && i < text.size() && (text[i] == '!' || text[i] == '?')) {
      code = code << 16 | static_cast<uint8_t>(text[i]);
      ++i;
    }
    GlyphSlot slot;
    slot.code = code;
    if (!MeasureGlyph(&slot)) continue;
    ImageObject* glyph = CreateGlyphImage(&font, code);
    if (!glyph) continue;
    for (int p = 0; p < glyph->image->rows * glyph->image->stride; ++p) ink += glyph->image->pixels[p] >> 24 != 0;
    sheet.Put(*glyph->image, x + slot.originX, top + slot.yOffset);
    FreeImageObject(&glyph);
    x += slot.advance;
  }
  return ink;
}

TEST(GlyphSheet, RealGlyphsAtThreeSizesWithStyles) {
  if (!ResolveFontFace("MS PGothic").coversKana)
    GTEST_SKIP() << "No Japanese font is installed (fonts-ipafont-gothic, fonts-ipafont-mincho)";
  ClearSettings();
  CloseGlyphSource();
  InstallGlyphSource(nullptr);
  Sheet sheet;
  // "あいうえお かな 漢字 Latin Ag" and the vertical line "縦!!?!!???".
  const std::string sample = Utf8ToCp932("\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A "
                                         "\xE6\xBC\xA2\xE5\xAD\x97 Latin Ag");
  const std::string vertical = Utf8ToCp932("\xE7\xB8\xA6") + "!!?!!???";
  const char* pgothic = "\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";  // ＭＳ Ｐゴシック
  const char* mincho = "\x82\x6C\x82\x72 \x96\xBE\x92\xA9";                           // ＭＳ 明朝
  int top = 4;
  for (int size : {16, 24, 40}) {
    struct Style {
      const char* face;
      int weight;
      int italic;
    } styles[] = {{pgothic, 400, 0}, {pgothic, 700, 0}, {mincho, 400, 1}};
    for (const Style& s : styles) {
      FontObject font;
      ASSERT_EQ(CreateFontWithStyle(&font, s.face, size, s.weight, s.italic, 0, 0), 1);
      font.textColour = 0x000000;
      EXPECT_GT(DrawLine(sheet, font, sample, 4, top), 10 * size) << "size " << size;
      top += size * 3 / 2;
      ReleaseFontHandle(&font);
    }
    FontObject turned;
    ASSERT_EQ(CreateFontWithStyle(&turned, "@\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E", size, 400, 0, 0, 0),
              1);
    turned.textColour = 0x0000C0;
    EXPECT_GT(DrawLine(sheet, turned, vertical, 4, top, true), 2 * size);
    ReleaseFontHandle(&turned);
    top += size * 3 / 2 + 12;
  }
  CloseGlyphSource();
  if (const char* dir = std::getenv("ORV_E2E_PNG_DIR"); dir && *dir) {
    const std::string png = test::MakePng(kSheetWidth, kSheetHeight, 2, 8, false, [&](int x, int y, int c) {
      const uint32_t p = sheet.pixels[size_t(y) * kSheetWidth + x];
      return static_cast<unsigned>(p >> (16 - 8 * c) & 0xFF);
    });
    std::ofstream(std::string(dir) + "/glyph-sheet.png", std::ios::binary) << png;
  }
}

}  // namespace
}  // namespace orv
