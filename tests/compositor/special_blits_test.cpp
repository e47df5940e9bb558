/*
 * Tests the blits that do not go through the ordinary sprite kernels: mask canvases composed from
 * a sprite and a parent, spans copied into a plain buffer, glyph coverage drawn with outlines, and
 * the effect tables. The canvas and span tests place a small image in a scene and read back single
 * pixels at its borders. The glyph tests draw into the presenter's frame, so they need a started
 * presenter and a dirty rectangle that the glyph touches. The blend level is global too, and the
 * test that switches it puts the best one back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "blend_fixture.h"
#include "compositor/blend_kernels.h"
#include "compositor/effect_tables.h"
#include "compositor/mask_canvas.h"
#include "compositor/presenter.h"
#include "compositor/presenter_capture.h"
#include "compositor/special_blits.h"

namespace orv {
namespace {

using testing::BlendScene;
using testing::MakeImage;

// A canvas whose sprite is the scene's object; the object stays the scene's.
struct CanvasHolder {
  MaskCanvas* canvas = AllocMaskCanvas();
  ~CanvasHolder() {
    // The sprite is detached first, so the canvas is freed without the object that belongs to the
    // scene.
    canvas->sprite = nullptr;
    FreeMaskCanvas(&canvas);
  }
  uint32_t& At(int x, int y) { return canvas->rowTable[y][x]; }
};

TEST(MaskCanvas, WithoutParentTheSpriteReplacesAndTheRestIsCleared) {
  BlendScene scene;
  scene.Show(MakeImage(2, 2, ImageFormatPngAlpha, {0x11111111, 0x22222222, 0x33333333, 0x44444444}), 10, 20);
  CanvasHolder c;
  c.canvas->sprite = scene.object;
  // A stray pixel far from the sprite tells the two calls apart: it survives while changed is 0
  // and is cleared once changed is 1, which the compose then resets.
  c.At(500, 300) = 0xFFFFFFFF;
  c.canvas->changed = 0;
  ComposeMaskCanvas(c.canvas, nullptr);
  EXPECT_EQ(c.At(500, 300), 0xFFFFFFFFu) << "an unchanged canvas is left alone";
  c.canvas->changed = 1;
  ComposeMaskCanvas(c.canvas, nullptr);
  EXPECT_EQ(c.canvas->changed, 0);
  EXPECT_EQ(c.At(10, 20), 0x11111111u);
  EXPECT_EQ(c.At(11, 21), 0x44444444u);
  EXPECT_EQ(c.At(12, 21), 0u);
  EXPECT_EQ(c.At(9, 20), 0u);
  EXPECT_EQ(c.At(500, 300), 0u);
}

TEST(MaskCanvas, WithParentPairsOfBlackStayAndWhitePairsTakeTheSprite) {
  // A 4x3 sprite at (100, 50) clipped to end at 103: pixels 100-101 form a
  // pair, 102 is the odd one.
  const uint32_t s = 0x40C02010;
  BlendScene scene;
  // The clip width counts bytes, 4 for each pixel, so 412 ends the sprite at column 103 and cuts
  // off its fourth column.
  scene.clip.width = 103 * 4;
  scene.Show(MakeImage(4, 3, ImageFormatPngAlpha, {s}), 100, 50);
  CanvasHolder parent;
  // Row 50 keeps the zeros of the new canvas, so the sprite's three rows meet a black, a white and
  // a middle parent.
  for (int x = 0; x < 1024; ++x) {
    parent.At(x, 51) = 0xFFFFFFFF;
    parent.At(x, 52) = 0x80808080;
  }
  // Worked per channel for s = 0x40C02010: value 0 averages sprite and parent, (0x40 + 0x80) / 2 =
  // 0x60 and (0xC0 + 0x80) / 2 = 0xA0. Value 1 leaves out the parent's share and keeps half the
  // sprite, 0x40 / 2 = 0x20 and 0xC0 / 2 = 0x60.
  struct Case {
    int32_t value;
    uint32_t mixed;  // the formula over p = 0x80808080
  } cases[] = {{0, 0x60A05048}, {1, 0x20601008}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.value);
    CanvasHolder c;
    c.canvas->sprite = scene.object;
    c.canvas->value = k.value;
    ComposeMaskCanvas(c.canvas, parent.canvas);
    for (int x = 100; x < 103; ++x) EXPECT_EQ(c.At(x, 50), 0u) << "black stays black";
    // Only the full pair is checked on the white row; column 102 has no partner after the clip.
    EXPECT_EQ(c.At(100, 51), s);
    EXPECT_EQ(c.At(101, 51), s);
    for (int x = 100; x < 103; ++x) EXPECT_EQ(c.At(x, 52), k.mixed) << x;
    EXPECT_EQ(c.At(99, 52), 0x80808080u) << "outside the sprite the parent's picture stays";
    EXPECT_EQ(c.At(103, 51), 0xFFFFFFFFu) << "clipped off";
  }
}

TEST(CopySpansAffine, CopiesTheSpansInsideTheBufferOnly) {
  BlendScene scene;
  // At x = -1 the left column (1 and 3) falls outside the buffer, so 2 and 4 land in column 0 of
  // rows 1 and 2. The value 0xAA marks what must stay untouched.
  scene.Show(MakeImage(2, 2, ImageFormatPngAlpha, {1, 2, 3, 4}), -1, 1);
  std::vector<uint32_t> buffer(4 * 3, 0xAA);
  CopySpansAffine(buffer.data(), 4, 3, scene.object);
  const std::vector<uint32_t> want = {0xAA, 0xAA, 0xAA, 0xAA, 2, 0xAA, 0xAA, 0xAA, 4, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(buffer, want);
  // At (3, 0) in a buffer of 4 x 1 only the pixel 1 fits: 2 would be column 4, and the second row
  // lies below the buffer.
  scene.Project(3, 0);
  std::vector<uint32_t> narrow(4 * 1, 0xAA);
  CopySpansAffine(narrow.data(), 4, 1, scene.object);
  EXPECT_EQ(narrow, (std::vector<uint32_t>{0xAA, 0xAA, 0xAA, 1}));
}

class GlyphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDisplayBackend(&capture_);
    ASSERT_EQ(InitPresenter(), 1);
    // Glyphs that miss the dirty rectangle are not drawn, so it is opened to the whole picture for
    // the tests that do not set their own.
    SetDirtyRect({0, 0, 1023, 575});
    Clear();
  }
  void TearDown() override {
    SetDisplayBackend(nullptr);
    ReleasePresenter();
  }
  void Clear() {
    uint32_t* p = FramePicture();
    for (int i = 0; i < kFrameWidth * 576; ++i) p[i] = 0;
  }
  uint32_t At(int x, int y) { return FramePicture()[y * kFrameWidth + x]; }
  GlyphCoverage Glyph(int32_t flags) {
    return GlyphCoverage{flags, 0xFF0000, 0x0000FF, 0, 2, 2, 0, 0, coverage_};
  }
  CaptureDisplay capture_;
  // A 2 x 2 glyph at full coverage. Rows are padded to a multiple of 4 bytes, hence the two zeros
  // after each pair.
  const uint8_t coverage_[8] = {255, 255, 0, 0, 255, 255, 0, 0};
};

TEST_F(GlyphTest, OutlinePassesFollowTheFlags) {
  // The arguments run x, glyph, y. Flags 0x110 draw the outline to the right and below only, so
  // columns and rows 98 stay empty. Full coverage yields 0xFE, which is 255 * 255 >> 8.
  BlendGlyphCoverage(100, Glyph(0x110), 100);
  EXPECT_EQ(At(100, 100), 0x00FE0000u) << "text colour last, alpha untouched";
  EXPECT_EQ(At(103, 101), 0x000000FEu) << "pass 4";
  EXPECT_EQ(At(100, 103), 0x000000FEu) << "pass 6";
  EXPECT_EQ(At(103, 103), 0x000000FEu) << "pass 7";
  EXPECT_EQ(At(98, 100), 0u);
  EXPECT_EQ(At(100, 98), 0u);
  Clear();
  BlendGlyphCoverage(100, Glyph(0x1111), 100);
  for (auto [x, y] : {std::pair{98, 98}, {102, 98}, {98, 102}, {102, 102}, {100, 98}, {98, 100}})
    EXPECT_EQ(At(x, y), 0x000000FEu) << x << "," << y;
}

TEST_F(GlyphTest, DrawnWholeOnlyInsideTheScreenAndTouchingTheDirtyRect) {
  // The far edge must stay below the picture size: 1021 + 2 = 1023 is drawn, 1022 + 2 = 1024 is
  // not. Against the dirty rectangle equality is enough: 198 + 2 = 200 meets its left edge, 197 +
  // 2 = 199 misses it.
  struct Case {
    int x, y;
    DirtyRect dirty;
    bool drawn;
  } cases[] = {
      {1021, 10, {0, 0, 1023, 575}, true},
      {1022, 10, {0, 0, 1023, 575}, false},  // ends exactly at the right edge
      {10, 574, {0, 0, 1023, 575}, false},
      {198, 250, {200, 200, 300, 300}, true},  // only touches the dirty rectangle
      {197, 250, {200, 200, 300, 300}, false},
  };
  for (const Case& c : cases) {
    Clear();
    SetDirtyRect(c.dirty);
    BlendGlyphCoverage(c.x, Glyph(0), c.y);
    EXPECT_EQ(At(c.x, c.y) != 0, c.drawn) << c.x << "," << c.y;
  }
}

TEST_F(GlyphTest, EveryLevelDrawsTheReferencePixels) {
  // Random glyphs with every outline rule, near the picture's edges and
  // inside, over a random picture, drawn at each level.
  std::mt19937 rng(7);
  std::vector<uint32_t> start(static_cast<size_t>(kFrameWidth) * 576);
  for (uint32_t& p : start) p = rng();
  struct Drawn {
    int32_t x, y;
    GlyphCoverage glyph;
  };
  std::vector<std::vector<uint8_t>> bitmaps;
  std::vector<Drawn> glyphs;
  const int32_t flags[] = {0, 0x1111, 0x1010, 0x1001, 0x110, 0x101, 0x10, 0x1, 0x100, 0x1000, 0x11};
  for (int i = 0; i < 300; ++i) {
    const int32_t w = 1 + static_cast<int32_t>(rng() % 30), h = 1 + static_cast<int32_t>(rng() % 30);
    std::vector<uint8_t> bitmap(static_cast<size_t>((w + 3) & ~3) * h);
    for (uint8_t& c : bitmap) c = rng() % 3 == 0 ? 0 : static_cast<uint8_t>(rng());
    const bool edge = rng() % 2 == 0;
    // The right end falls between 1020 and 1025, so some glyphs fit closely and others pass 1024
    // and are refused. The inner ones end at 1019 at most.
    const int32_t x = edge ? static_cast<int32_t>(rng() % 2 ? rng() % 6 : 1020 - w + rng() % 6)
                           : static_cast<int32_t>(rng() % 990);
    const int32_t y = edge ? static_cast<int32_t>(rng() % 2 ? rng() % 6 : 572 - h + rng() % 6)
                           : static_cast<int32_t>(rng() % 540);
    // The coverage pointer stays null here and is filled in by draw from the bitmap of the same
    // index.
    glyphs.push_back({x, y,
                      GlyphCoverage{flags[rng() % std::size(flags)], static_cast<uint32_t>(rng() & 0xFFFFFF),
                                    static_cast<uint32_t>(rng() & 0xFFFFFF),
                                    static_cast<int32_t>(rng() % 5), w, h, static_cast<int32_t>(rng() % 3),
                                    static_cast<int32_t>(rng() % 3), nullptr}});
    bitmaps.push_back(std::move(bitmap));
  }
  auto draw = [&](BlendLevel level) {
    EXPECT_TRUE(SetBlendLevel(level));
    std::copy(start.begin(), start.end(), FramePicture());
    for (size_t i = 0; i < glyphs.size(); ++i) {
      GlyphCoverage g = glyphs[i].glyph;
      g.coverage = bitmaps[i].data();
      BlendGlyphCoverage(glyphs[i].x, g, glyphs[i].y);
    }
    return std::vector<uint32_t>(FramePicture(), FramePicture() + start.size());
  };
  const std::vector<uint32_t> reference = draw(BlendLevel::Scalar);
  // Guards the comparison below: if no glyph were drawn, all levels would agree without proving
  // anything.
  EXPECT_NE(reference, start);
  std::vector<BlendLevel> levels{BlendLevel::Sse2};
  if (BlendLevelSupported(BlendLevel::Avx2)) levels.push_back(BlendLevel::Avx2);
  for (BlendLevel level : levels) EXPECT_TRUE(draw(level) == reference) << static_cast<int>(level);
  SetBlendLevel(BestBlendLevel());
}

// The ramp's alpha climbs from 20 at entry 0 to 130 at entry 97, then falls from 129 to 32 at
// entry 195, over one grey. The trig tables divide a full turn into 256 steps, so 64 is a quarter
// turn and 32 is an eighth.
TEST(EffectTables, RampAndTrigValues) {
  BuildTrigTables();
  EXPECT_EQ(rainRampTable[0], 0x14ADADADu);
  EXPECT_EQ(rainRampTable[1], 0x15ADADADu);
  EXPECT_EQ(rainRampTable[97], 0x82ADADADu);
  EXPECT_EQ(rainRampTable[98], 0x81ADADADu);
  EXPECT_EQ(rainRampTable[195], 0x20ADADADu);
  EXPECT_EQ(effectSinTable[64], 1.0f);
  EXPECT_EQ(effectCosTable[128], -1.0f);
  EXPECT_EQ(effectSinTable[32], static_cast<float>(std::sin(std::acos(-1.0) / 4)));
}

}  // namespace
}  // namespace orv
