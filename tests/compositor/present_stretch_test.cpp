// The full-screen scalers against a per-pixel model written from their
// formulas: nearest (column (x * step) >> 16) and bilinear (each channel
// weighed by (sx >> 8) & 255 and (sy >> 8) & 255, products shifted down by 8,
// the last column and row their own neighbours).
#include "compositor/present_stretch.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "compositor/presenter_capture.h"
#include "core/engine_state.h"

namespace orv {
namespace {

uint32_t Channel(uint32_t p, int c) { return (p >> (8 * c)) & 255; }

uint32_t ModelNearest(const DibSurface& frame, int x, int y, uint32_t stepX, uint32_t stepY) {
  return frame.rows[(uint32_t(y) * stepY) >> 16][(uint32_t(x) * stepX) >> 16];
}

uint32_t ModelBilinear(const DibSurface& frame, int x, int y, uint32_t stepX, uint32_t stepY) {
  const uint32_t sx = uint32_t(x) * stepX, sy = uint32_t(y) * stepY;
  const uint32_t cx = sx >> 16, cy = sy >> 16, fx = (sx >> 8) & 255, fy = (sy >> 8) & 255;
  const uint32_t cx1 = cx == 1023 ? cx : cx + 1, cy1 = cy == 575 ? cy : cy + 1;
  const uint32_t p00 = frame.rows[cy][cx], p01 = frame.rows[cy][cx1];
  const uint32_t p10 = frame.rows[cy1][cx], p11 = frame.rows[cy1][cx1];
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    uint32_t top = (Channel(p00, c) * (255 - fx) >> 8) + (Channel(p01, c) * fx >> 8);
    uint32_t bottom = (Channel(p10, c) * (255 - fx) >> 8) + (Channel(p11, c) * fx >> 8);
    uint32_t v = (top * (255 - fy) >> 8) + (bottom * fy >> 8);
    out |= std::min(v, 255u) << (8 * c);
  }
  return out;
}

// A gradient crossed by a 1-pixel checker, every channel different.
void FillSynthetic(DibSurface& frame, uint32_t seed = 0) {
  for (int y = 0; y < 576; ++y)
    for (int x = 0; x < 1024; ++x) {
      uint32_t checker = ((x ^ y) & 1) ? 0x40u : 0u;
      frame.rows[y][x] = ((255u - (x >> 2)) << 24) | (((y * 255 / 575) ^ checker) << 16) |
                         ((((x * 255) / 1023) ^ checker ^ seed) << 8) | ((x + y + seed) & 255);
    }
}

class StretchTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetEngineState(256);
    Engine().skipFlag = 0;
    SetDisplayBackend(&capture_);
    ASSERT_EQ(InitPresenter(), 1);
  }
  void TearDown() override {
    SetPresenterOps(WindowPresenterOps());
    SetDisplayBackend(nullptr);
    ReleasePresenter();
  }
  // The whole full-screen picture.
  std::vector<uint32_t> Target() {
    std::vector<uint32_t> out;
    WithFullScreenSurface([&](DibSurface& s, const FullScreenScale&) {
      for (int y = 0; y < s.height; ++y) out.insert(out.end(), s.rows[y], s.rows[y] + s.width);
    });
    return out;
  }
  void UseScaler(bool smooth, int width, int height) {
    SetFullScreenPicture(width, height);
    PresenterOps ops = WindowPresenterOps();
    ops.present = smooth ? PresentGdiStretchSmooth : PresentGdiStretch;
    SetPresenterOps(ops);
  }
  void PresentWhole() {
    LockFrameBuffer();
    UnlockFrameBuffer();
    MarkWholeScreenDirty();
    PresentFrame(true);
  }
  CaptureDisplay capture_;
};

TEST_F(StretchTest, WholeStretchMatchesTheModelAtEveryPictureSize) {
  FillSynthetic(GetDibSurface());
  const std::pair<int, int> sizes[] = {{1920, 1080}, {1280, 720}, {1366, 768}, {2560, 1440}};
  for (bool smooth : {false, true}) {
    for (auto [w, h] : sizes) {
      UseScaler(smooth, w, h);
      PresentWhole();
      const FullScreenScale s = GetFullScreenScale();
      ASSERT_EQ(s.stepX, 0x4000000u / w);
      ASSERT_EQ(s.stepY, 0x2400000u / h);
      std::vector<uint32_t> got = Target();
      ASSERT_EQ(got.size(), size_t(w) * h);
      int wrong = 0;
      for (int y = 0; y < h && wrong < 5; ++y)
        for (int x = 0; x < w && wrong < 5; ++x) {
          uint32_t want = smooth ? ModelBilinear(GetDibSurface(), x, y, s.stepX, s.stepY)
                                 : ModelNearest(GetDibSurface(), x, y, s.stepX, s.stepY);
          if (got[size_t(y) * w + x] != want) {
            ++wrong;
            ADD_FAILURE() << (smooth ? "bilinear " : "nearest ") << w << "x" << h << " at " << x << "," << y
                          << ": " << std::hex << got[size_t(y) * w + x] << " want " << want;
          }
        }
    }
  }
}

// Each step changes a random part of the frame and presents only its dirty
// rectangle: the full-screen picture must then equal a whole stretch of the
// frame as it is.
TEST_F(StretchTest, PartialDirtyBoxesGiveTheWholeStretch) {
  std::mt19937 rng(29);
  for (bool smooth : {false, true}) {
    for (auto [w, h] : {std::pair{1920, 1080}, std::pair{1366, 768}}) {
      FillSynthetic(GetDibSurface());
      UseScaler(smooth, w, h);
      PresentWhole();
      for (int step = 0; step < 40; ++step) {
        int x = int(rng() % 1024), y = int(rng() % 576);
        int rw = 1 + int(rng() % 64), rh = 1 + int(rng() % 64);
        rw = std::min(rw, 1024 - x);
        rh = std::min(rh, 576 - y);
        FrameLock lock = LockFrameBuffer();
        for (int yy = y; yy < y + rh; ++yy)
          for (int xx = x; xx < x + rw; ++xx) lock.pixels[yy * 1024 + xx] = rng();
        UnlockFrameBuffer();
        AddDirtyRect(x, y, rw, rh);
        PresentFrame(true);
      }
      std::vector<uint32_t> partial = Target();
      PresentWhole();
      std::vector<uint32_t> whole = Target();
      size_t differ = 0;
      for (size_t i = 0; i < whole.size(); ++i) differ += partial[i] != whole[i];
      EXPECT_EQ(differ, 0u) << (smooth ? "bilinear " : "nearest ") << w << "x" << h;
    }
  }
}

// The right neighbour of the last column is that column itself, not the first
// pixel of the row below; full red comes out as 253 in every channel weighing.
TEST_F(StretchTest, BilinearRightEdgeAndFullRed) {
  DibSurface& frame = GetDibSurface();
  for (int y = 0; y < 576; ++y)
    for (int x = 0; x < 1024; ++x) frame.rows[y][x] = x < 512 ? 0xFFFF0000u : 0xFF0000FFu;  // red | blue
  UseScaler(true, 1920, 1080);
  PresentWhole();
  std::vector<uint32_t> got = Target();
  for (int y : {0, 540, 1079}) {
    uint32_t edge = got[size_t(y) * 1920 + 1919];
    EXPECT_EQ(Channel(edge, 2), 0u) << "red at the right edge, row " << y;
    EXPECT_GE(Channel(edge, 0), 250u);
  }
  EXPECT_EQ(Channel(got[0], 2), 253u);
  EXPECT_EQ(Channel(got[0], 0), 0u);
}

TEST_F(StretchTest, SourceAndTargetBoxes) {
  // The dirty rectangle of AddDirtyRect(1000, 570, 24, 6) under a scaler.
  EXPECT_EQ(ScalerSourceBox({998, 568, 1024, 576}), (DirtyRect{999, 569, 1024, 576}));
  EXPECT_EQ(ScalerSourceBox({0, 0, 14, 14}), (DirtyRect{0, 0, 13, 13}));
  EXPECT_TRUE(ScalerSourceBox({5, 5, 6, 6}).Empty());
  EXPECT_TRUE(ScalerSourceBox({2000, 0, 3000, 10}).Empty());
  EXPECT_TRUE(ScalerSourceBox({}).Empty());
  FullScreenScale s;
  s.width = 1920;
  s.height = 1080;
  s.scaleX = 1.875;
  s.scaleY = 1.875;
  // 13 x 1.875 = 24.375: truncated by both, 25 x 1.875 = 46.875: rounded by the bilinear one.
  EXPECT_EQ(ScalerTargetBox({13, 13, 25, 25}, s, false), (DirtyRect{24, 24, 46, 46}));
  EXPECT_EQ(ScalerTargetBox({13, 13, 25, 25}, s, true), (DirtyRect{24, 24, 46, 47}));
  EXPECT_EQ(ScalerTargetBox({999, 569, 1024, 576}, s, false), (DirtyRect{1873, 1066, 1920, 1080}));
}

}  // namespace
}  // namespace orv
