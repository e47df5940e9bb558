// The font record and the selected font, over the fake glyph source.
#include <gtest/gtest.h>

#include "core/settings.h"
#include "support/fake_glyph_source.h"
#include "text/font_object.h"

namespace orv {
namespace {

// The fake glyph source is a member, so it is in place before SetUp and outlives the FontObjects
// that are local to a test.
class FontObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearSettings(); }
  void TearDown() override { ClearSettings(); }
  test::ScopedFakeGlyphs fake;
};

TEST_F(FontObjectTest, UnchangedSettingsReuseTheSelectedFontUntilAStyleChangesIt) {
  FontObject a, b, c, d;
  ASSERT_EQ(InitFontFromSettings(&a), 1);
  EXPECT_TRUE(a.font);
  EXPECT_EQ(SelectedFace(), a.font);
  // Freeing the object doesn't end the selection: the face stays selected, and the next
  // InitFontFromSettings finds it there and leaves its own font empty.
  FreeFontObject(&a);

  ASSERT_EQ(InitFontFromSettings(&b), 1);
  EXPECT_FALSE(b.font) << "unchanged settings make no new font";
  EXPECT_TRUE(SelectedFace());
  EXPECT_EQ(b.valid, 1);

  // Selects another face behind the settings' back. The settings are still the same, so comparing
  // them alone would wrongly leave "Other" selected for the next text.
  ASSERT_EQ(CreateFontWithStyle(&b, "Other", 24, 700, 1, 0, 0), 1);
  FreeFontObject(&b);
  ASSERT_EQ(InitFontFromSettings(&c), 1);
  EXPECT_TRUE(c.font) << "a styled font changed the selection: the next text makes its font again";
  EXPECT_EQ(c.key.face, kDefaultFontFace);
  EXPECT_EQ(c.key.height, 16);

  // Face, size and weight are as before; the outline colour alone must be enough to make a new
  // font.
  SetFontSettings(kDefaultFontFace, 16, 0xFFFFFF, 0x102030, 400, 0);
  ASSERT_EQ(InitFontFromSettings(&d), 1);
  EXPECT_TRUE(d.font) << "a new outline colour is a new font";
  EXPECT_EQ(d.outlineColour, 0x102030u);
}

TEST_F(FontObjectTest, FaceIsCutAt31BytesOnACharacterBoundary) {
  // 30 ASCII letters then "あ": byte 31 would split the double-byte character.
  const std::string face = std::string(30, 'F') + "\x82\xA0" + "tail";
  FontObject font;
  // 30 letters and the two-byte character are 32 bytes, so the whole character is dropped and 30
  // remain. With 29 letters it ends exactly at byte 31 and stays.
  ASSERT_EQ(CreateFontWithStyle(&font, face, 16, 400, 0, 0, 0), 1);
  EXPECT_EQ(font.key.face, std::string(30, 'F'));
  ASSERT_EQ(CreateFontWithStyle(&font, std::string(29, 'F') + "\x82\xA0" + "tail", 16, 400, 0, 0, 0), 1);
  EXPECT_EQ(font.key.face, std::string(29, 'F') + "\x82\xA0");

  SetFontSettings(std::string(40, 'S'), 16, 0xFFFFFF, 0, 400, 0);
  FontObject fromSettings;
  ASSERT_EQ(InitFontFromSettings(&fromSettings), 1);
  EXPECT_EQ(fromSettings.key.face.size(), 31u);
}

TEST_F(FontObjectTest, FontsThatCannotBeMadeAreRefused) {
  FontObject font;
  EXPECT_EQ(CreateFontWithStyle(&font, "", 16, 400, 0, 0, 0), 0);
  // The size limit of 1024 is inclusive and also holds for negative heights.
  EXPECT_EQ(CreateFontWithStyle(&font, "Big", 1025, 400, 0, 0, 0), 0);
  EXPECT_EQ(CreateFontWithStyle(&font, "Big", -1025, 400, 0, 0, 0), 0);
  EXPECT_EQ(CreateFontWithStyle(&font, "Big", 1024, 400, 0, 0, 0), 1);
  fake->FailFace("Broken");
  EXPECT_EQ(CreateFontWithStyle(&font, "Broken", 16, 400, 0, 0, 0), 0);
  // A refusal leaves the object with the font it had, still selected.
  EXPECT_TRUE(font.font);
  // 1024 is the height of the last font that could be made, so the refused "Broken" has touched
  // neither the key nor the selection.
  EXPECT_EQ(font.key.height, 1024);
  EXPECT_EQ(SelectedFace(), font.font);

  SetFontSettings("Broken", 16, 0xFFFFFF, 0, 400, 0);
  FontObject fromSettings;
  EXPECT_EQ(InitFontFromSettings(&fromSettings), 0);
  EXPECT_EQ(fromSettings.valid, 0);
}

TEST_F(FontObjectTest, HeightZeroTakesTheSettingsSizeAndReleaseSelectsThePreviousFontBack) {
  SetFontSettings("Base", 20, 0xFFFFFF, 0, 400, 0);
  FontObject base, styled;
  ASSERT_EQ(InitFontFromSettings(&base), 1);
  // Height 0 means the size in the settings, here 20.
  ASSERT_EQ(CreateFontWithStyle(&styled, "Styled", 0, 400, 0, 0, 0), 1);
  EXPECT_EQ(SelectedTextMetrics().height, 20);
  EXPECT_EQ(SelectedFace(), styled.font);
  // The styled object remembers what was selected before it, so base must still be alive here.
  ReleaseFontHandle(&styled);
  EXPECT_EQ(SelectedFace(), base.font);
  EXPECT_FALSE(styled.font);

  ASSERT_EQ(ResetFontToSettings(&styled), 1);
  EXPECT_EQ(styled.key.face, "Base");
  EXPECT_EQ(SelectedFace(), styled.font);
}

TEST(FontHash, FollowsTheFormulaInWrappingArithmetic) {
  FontObject font;
  font.key.face = "AB";  // L 2, S 131
  font.key.height = 16;
  font.key.weight = 700;
  font.key.italic = 1;
  font.outlineFlags = 0x1111;
  font.textColour = 0xFFFFFF;
  font.outlineColour = 0x10;
  // The letters sum to 65 + 66 = 131. Added up, inner is 33572719, and three times that is
  // 100718157, still below the 32-bit limit.
  const uint32_t inner = 8 * 16 + 7 * 700 + 6 + 3 * 0x1111 + 2 * 0xFFFFFFu + 0x10 + 1 + 131;
  EXPECT_EQ(HashFontObject(&font), 3 * inner);
  EXPECT_EQ(HashFontObject(nullptr), 0u);
  // Eight times this height doesn't fit a signed 32-bit integer, so the sum has to be done in
  // unsigned arithmetic.
  font.key.height = -0x7FFFFFFF;  // wraps without undefined behaviour
  EXPECT_NE(HashFontObject(&font), 0u);
}

}  // namespace
}  // namespace orv
