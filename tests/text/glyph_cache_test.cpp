// The text-image cache and the glyph-image maker, over the fake glyph source.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <set>
#include <thread>
#include <vector>

#include "compositor/image.h"
#include "compositor/image_object.h"
#include "core/settings.h"
#include "support/fake_glyph_source.h"
#include "text/font_object.h"
#include "text/glyph_cache.h"
#include "text/glyph_image.h"

namespace orv {
namespace {

// The font is declared after the fake glyph source and so is destroyed before it. The text colour
// is set by hand, since CreateFontWithStyle takes none and the pixel checks rely on white.
class GlyphCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearSettings();
    ASSERT_EQ(CreateFontWithStyle(&font, "Face", 16, 400, 0, 0, 0), 1);
    font.textColour = 0xFFFFFF;
  }
  void TearDown() override {
    FreeFontObject(&font);
    ClearSettings();
  }
  test::ScopedFakeGlyphs fake;
  FontObject font;
};

TEST_F(GlyphCacheTest, IdsAreUniqueNeverZeroAndWrapPastIdsInUse) {
  SeedTextImageIds(1);
  std::set<int32_t> ids;
  // Seeded with 1, the counter hands out 1 to 50. The codes run from 0x41 to 0x72, so 'a' and 'b'
  // are among them; rendering these again below makes new entries and brings the count to 52, as
  // RenderTextImage doesn't look for an existing one.
  for (uint32_t code = 0x41; code < 0x41 + 50; ++code) {
    const int32_t id = RenderTextImage(&font, code);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(ids.insert(id).second);
  }
  EXPECT_EQ(TextImageCount(), 50u);
  // Near the top the counter wraps to 1, skipping the ids still in use.
  SeedTextImageIds(INT32_MAX);
  EXPECT_EQ(RenderTextImage(&font, 'a'), INT32_MAX);
  const int32_t wrapped = RenderTextImage(&font, 'b');
  EXPECT_GT(wrapped, 0);
  EXPECT_FALSE(ids.count(wrapped));
  // From 1 the search passes the 50 ids in use and stops at 51.
  EXPECT_EQ(wrapped, *ids.rbegin() + 1);

  // 0 is never an id, so it can stand for "no image"; neither it nor an unknown id may remove
  // anything.
  EXPECT_EQ(DeleteTextImage(0), 0);
  EXPECT_EQ(DeleteTextImage(0xFFFFFFFF), 0);
  EXPECT_EQ(TextImageCount(), 52u);
  EXPECT_EQ(DeleteTextImage(static_cast<uint32_t>(*ids.begin())), 1);
  EXPECT_EQ(DeleteTextImage(static_cast<uint32_t>(*ids.begin())), 0);
  EXPECT_EQ(TextImageCount(), 51u);
  EXPECT_EQ(RenderTextImage(nullptr, 'a'), 0);
}

TEST_F(GlyphCacheTest, EntriesMatchOnTheWholeFontKeyNotTheHash) {
  ASSERT_GT(RenderTextImage(&font, 'A'), 0);
  FontObject outlined = font;
  outlined.outlineColour = 0x0000FF;
  EXPECT_EQ(FindTextImage(nullptr, &outlined, 'A', nullptr, nullptr), 0) << "outline colour alone separates";

  // Text colour + 1 and outline colour - 2 give the same hash.
  FontObject colliding = font;
  // The hash takes the text colour twice and the outline colour once: one less and two more cancel
  // out, 2 x -1 + 2 = 0. With equal hashes only a comparison of the whole key can tell the fonts
  // apart.
  colliding.textColour = font.textColour - 1;
  colliding.outlineColour = font.outlineColour + 2;
  ASSERT_EQ(HashFontObject(&colliding), HashFontObject(&font));
  EXPECT_EQ(FindTextImage(nullptr, &colliding, 'A', nullptr, nullptr), 0);

  std::shared_ptr<const TextImageEntry> entry;
  GlyphMetrics metrics;
  TextMetrics tm;
  ASSERT_EQ(FindTextImage(&tm, &font, 'A', &entry, &metrics), 1);
  EXPECT_EQ(entry->key, 'A');
  EXPECT_EQ(metrics.blackBoxX, 6);  // fake half-width box at 16
  EXPECT_EQ(tm.height, 16);
  EXPECT_EQ(entry->glyphBytes.size(), static_cast<size_t>(entry->glyphPitch) * metrics.blackBoxY);
  EXPECT_EQ(entry->glyphBytes[0], 255);
  EXPECT_EQ(FindTextImage(nullptr, &font, 'B', nullptr, nullptr), 0);
}

TEST_F(GlyphCacheTest, AFailedCodeLeavesNoEntry) {
  fake->FailCode('x');
  FontObject failing;
  ASSERT_EQ(CreateFontWithStyle(&failing, "Face2", 16, 400, 0, 0, 0), 1);
  // -1 reports a glyph that couldn't be read, unlike the 0 for a missing font. Either way there is
  // no id to delete.
  EXPECT_EQ(RenderTextImage(&failing, 'x'), -1);
  EXPECT_EQ(TextImageCount(), 0u);
}

TEST_F(GlyphCacheTest, AGlyphImageShownByATextOutlivesItsEntry) {
  const int32_t id = RenderTextImage(&font, 0x82A0);
  ASSERT_GT(id, 0);
  bool fromCache = false;
  ImageObject* shown = CreateGlyphImage(&font, 0x82A0, &fromCache);
  // The image belongs to the cache entry and is only lent to the object, which is counted until
  // FreeImageObject gives it back.
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(fromCache);
  EXPECT_EQ(LentGlyphImageCount(), 1u);
  ASSERT_EQ(DeleteTextImage(static_cast<uint32_t>(id)), 1);  // the font node goes
  // Still readable (ASan would report a freed block).
  EXPECT_EQ(shown->image->pixels[0] >> 24, 255u);
  EXPECT_EQ(shown->image->width, 16);
  FreeImageObject(&shown);
  EXPECT_EQ(LentGlyphImageCount(), 0u);
}

TEST_F(GlyphCacheTest, TheMakerDrawsAGlyphOnceAndShowsItAgainForTheSameFontAndColours) {
  bool fromCache = true;
  ImageObject* first = CreateGlyphImage(&font, 0x82A0, &fromCache);
  ImageObject* again = CreateGlyphImage(&font, 0x82A0, &fromCache);
  ASSERT_TRUE(first && again);
  EXPECT_FALSE(fromCache) << "not an entry of the text-image cache";
  // The pointers are compared, not the colours: both objects show one and the same drawing.
  EXPECT_EQ(again->image->pixels, first->image->pixels);
  FontObject red = font;
  red.textColour = 0xFF0000;
  ImageObject* other = CreateGlyphImage(&red, 0x82A0);
  ASSERT_TRUE(other);
  EXPECT_NE(other->image->pixels, first->image->pixels);
  // Opaque red, alpha in the top byte. The colours are drawn into the image, so every text colour
  // needs its own.
  EXPECT_EQ(other->image->pixels[0], 0xFFFF0000u);
  FreeImageObject(&first);
  EXPECT_EQ(again->image->pixels[0], 0xFFFFFFFFu) << "shown on after the first glyph went";
  FreeImageObject(&again);
  FreeImageObject(&other);
  EXPECT_EQ(LentGlyphImageCount(), 0u);

  // A face opened later reads the glyph anew: the image of another face is
  // not shown for it.
  GlyphBitmap dot;
  // A box of one pixel with its row of levels filled up to four bytes, all of them empty. The
  // image takes the width of the row, hence the 4 expected below.
  dot.metrics.blackBoxX = dot.metrics.blackBoxY = 1;
  dot.levels = {0, 0, 0, 0};
  fake->SetGlyph(0x82A0, dot);
  ReleaseFontHandle(&font);
  // Installs the same fake again just to have the open faces closed. The deleter does nothing,
  // because the fixture still owns the fake. The font gives up its handle first and gets a new one
  // afterwards.
  InstallGlyphSource(std::shared_ptr<GlyphSource>(&*fake, [](GlyphSource*) {}));  // closes the faces
  ASSERT_EQ(CreateFontWithStyle(&font, "Face", 16, 400, 0, 0, 0), 1);
  ImageObject* blank = CreateGlyphImage(&font, 0x82A0);
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->image->width, 4);
  EXPECT_EQ(blank->image->pixels[0], 0u);
  FreeImageObject(&blank);

  // A glyph that cannot be read gives each object a blank image of its own.
  fake->FailCode('x');
  FontObject failing;
  ASSERT_EQ(CreateFontWithStyle(&failing, "Face2", 16, 400, 0, 0, 0), 1);
  ImageObject* x1 = CreateGlyphImage(&failing, 'x');
  ImageObject* x2 = CreateGlyphImage(&failing, 'x');
  ASSERT_TRUE(x1 && x2);
  // Both are blank, so only their addresses can differ. Sharing a blank would keep it as the
  // answer for this glyph.
  EXPECT_NE(x1->image->pixels, x2->image->pixels);
  FreeImageObject(&x1);
  FreeImageObject(&x2);
  ReleaseFontHandle(&failing);
}

TEST_F(GlyphCacheTest, AGlyphNotCachedIsRasterisedIntoItsOwnImage) {
  bool fromCache = true;
  FontObject outlined = font;
  // The outline flags are part of the font key, so this can't match an image made without them.
  outlined.outlineFlags = 0x1111;
  ImageObject* object = CreateGlyphImage(&outlined, 0x82A0, &fromCache);
  ASSERT_NE(object, nullptr);
  EXPECT_FALSE(fromCache);
  EXPECT_EQ(object->ownsImage, 1);
  EXPECT_EQ(object->image->width, 20);  // 16 + 4 for the outline passes
  EXPECT_EQ(object->image->height, 18);
  EXPECT_EQ(object->image->pixels[0], 0xFFFFFFFFu);
  EXPECT_EQ(object->geometry, nullptr) << "the layout places it: no sprite geometry";
  FreeImageObject(&object);
  EXPECT_EQ(CreateGlyphImage(nullptr, 'a'), nullptr);
}

TEST_F(GlyphCacheTest, LookupsRacingDeletionsShareEntriesSafely) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&] {
      // Each reader looks up by key alone. Without its two handles the copy keeps no face alive,
      // and only the main thread can add entries, through RenderTextImage.
      FontObject key = font;
      key.font.reset();
      key.previous.reset();
      while (!stop.load()) {
        std::shared_ptr<const TextImageEntry> entry;
        if (FindTextImage(nullptr, &key, 'A', &entry, nullptr)) {
          // The main thread may delete the entry between the lookup and this read; the shared
          // pointer keeps the image until the reader lets go. A failed ASSERT ends only this
          // reader, so the others and the joins still finish.
          ASSERT_EQ(entry->image->pixels[0] >> 24, 255u);
        }
        bool cached = false;
        ImageObject* object = CreateGlyphImage(&key, 'A', &cached);
        // Pixels are checked only for a cache hit. On a miss there is no face to draw from, so
        // nothing is expected of the result.
        if (cached) {
          ASSERT_EQ(object->image->pixels[0] >> 24, 255u);
        }
        FreeImageObject(&object);
      }
    });
  // The entry comes and goes 300 times, so the readers meet it present, absent and just being
  // removed.
  for (int i = 0; i < 300; ++i) {
    const int32_t id = RenderTextImage(&font, 'A');
    ASSERT_GT(id, 0);
    ASSERT_EQ(DeleteTextImage(static_cast<uint32_t>(id)), 1);
  }
  stop.store(true);
  for (auto& t : readers) t.join();
  // Counted after the joins, when no reader holds anything. A lent image left over here means that
  // a hit and its release didn't balance.
  EXPECT_EQ(TextImageCount(), 0u);
  EXPECT_EQ(LentGlyphImageCount(), 0u);
}

}  // namespace
}  // namespace orv
