// The reference of the text benchmarks: FreeType alone loading and rendering
// glyphs of the font file our FreeType source takes for a face, at the same
// pixel size and with the same load and render flags, and nothing else (no
// levels, no images, no cache).
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp932.h"
#include "text/glyph_source.h"

namespace orv::bench {

class FreeTypeReference {
 public:
  // The face's file as our source resolves it, sized as our source sizes a
  // font of cell height `height`.
  FreeTypeReference(std::string_view face, int32_t height) : height_(height) {
    file_ = ResolveFontFace(face).file;
    FT_Init_FreeType(&library_);
  }
  ~FreeTypeReference() {
    if (library_) FT_Done_FreeType(library_);
  }
  bool Ready() const { return library_ && !file_.empty(); }
  const std::string& File() const { return file_; }

  // Opens the face (FT_New_Face and the size), loads and renders every code
  // once in order, and closes the face. Returns the number rendered.
  int OpenAndRender(const std::vector<uint32_t>& codes) {
    FT_Face face = nullptr;
    if (FT_New_Face(library_, file_.c_str(), 0, &face) != 0) return 0;
    SetSize(face);
    int rendered = 0;
    for (uint32_t code : codes) rendered += Render(face, code);
    FT_Done_Face(face);
    return rendered;
  }

 private:
  void SetSize(FT_Face face) const {
    double ascent = face->ascender, descent = -face->descender;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
      ascent = os2->usWinAscent;
      descent = os2->usWinDescent;
    }
    const double units = face->units_per_EM > 0 ? face->units_per_EM : 1000;
    const double ppem = height_ * units / (ascent + descent);
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(ppem * 64)), 72, 72);
  }
  static int Render(FT_Face face, uint32_t code) {
    const uint32_t cp = code < 0x80 ? code : Cp932CodeToUnicode(code);
    const FT_UInt index = FT_Get_Char_Index(face, cp);
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0) return 0;
    return FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0 ? 1 : 0;
  }

  FT_Library library_ = nullptr;
  std::string file_;
  int32_t height_;
};

}  // namespace orv::bench
