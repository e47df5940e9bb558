// A text-layout test bench: the fake glyph source, a default font of height
// 16 (single-byte glyphs advance 8 and sit 2 rows below the line top, double-
// byte glyphs advance 16 and sit 1 row below), and text settings written into
// a temporary game folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compositor/image_object.h"
#include "core/settings.h"
#include "core/variable_store.h"
#include "support/fake_glyph_source.h"
#include "support/temp_dir.h"
#include "text/text_layout.h"
#include "text/text_object.h"
#include "text/text_settings.h"

namespace orv::test {

struct TextFree {
  void operator()(TextObject* t) const { FreeTextObject(&t); }
};
using TextPtr = std::unique_ptr<TextObject, TextFree>;
struct ImageFree {
  void operator()(ImageObject* o) const { FreeImageObject(&o); }
};
using ImagePtr = std::unique_ptr<ImageObject, ImageFree>;

// A placed glyph: its code and its image's position.
struct Placed {
  uint32_t code;
  int32_t x, y;
  bool operator==(const Placed&) const = default;
};
inline void PrintTo(const Placed& p, std::ostream* os) { *os << "{" << p.code << "," << p.x << "," << p.y << "}"; }

class TextBench : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearSettings();
    ClearGlobalVariables();
    ClearLocalVariables();
    ResetTextSettings();
    SetFontSettings("Face", 16, 0xFFFFFF, 0x000000, 400, 0);
  }
  void TearDown() override {
    ResetTextSettings();
    ClearSettings();
  }
  // Writes the text settings ("key=value" lines) and reads them.
  void Settings(const std::string& lines) {
    ResetTextSettings();
    game.Write("system/System.ini", "[" + std::string(kSectionText) + "]\r\n" + lines);
    LoadTextSettings();
  }
  TextPtr Layout(const std::string& text, int32_t w, int32_t h, int32_t marginLine = 0, int32_t marginRow = 16,
                 bool autoHeight = false) {
    image.reset(CreateImageObject(w, h, 0, 0));
    return TextPtr(LayoutText(image.get(), text, marginLine, marginRow, autoHeight));
  }
  static std::vector<Placed> Glyphs(const TextObject& t) {
    std::vector<Placed> out;
    for (const GlyphSlot& g : t.glyphs)
      if (g.image) out.push_back({g.code, g.image->x, g.image->y});
    return out;
  }
  static int CountGlyphs(const TextObject& t) { return static_cast<int>(Glyphs(t).size()); }

  TempGameDir game;
  ScopedFakeGlyphs fake;
  ImagePtr image;
};

}  // namespace orv::test
