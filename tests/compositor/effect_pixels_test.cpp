// The pixel routines of the screen filters and distortions, against plain
// models: filter colours, lens tables and samples, mosaic blocks, ripple rings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "compositor/distortion_pixels.h"
#include "compositor/effect_luma.h"
#include "compositor/effect_tables.h"
#include "compositor/image.h"
#include "compositor/presenter.h"
#include "compositor/screen_filters.h"

namespace orv {
namespace {

// The top byte stays 0. Each argument must be at most 255, since larger values would spill into
// the next channel.
uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }

TEST(ScreenFilterPixels, ColoursThroughEachFilter) {
  ASSERT_EQ(BuildTrigTables(), 1);
  struct Case {
    ScreenFilter filter;
    uint32_t in, out;
  };
  // The greys add up: 76 for red, 150 for green and 27 for blue make 253 for white, not 255. The
  // tints start from that grey: sepia turns red into 76 + 30 = 106, and white's 253 + 30 stops at
  // 255.
  const Case cases[] = {
      {ScreenFilter::Monochrome, Rgb(255, 0, 0), Rgb(76, 76, 76)},
      {ScreenFilter::Monochrome, Rgb(0, 0, 255), Rgb(27, 27, 27)},
      {ScreenFilter::Monochrome, Rgb(0, 255, 0), Rgb(150, 150, 150)},
      {ScreenFilter::Monochrome, Rgb(255, 255, 255), Rgb(253, 253, 253)},
      // Sepia: red and green 30 warmer, 255 from a grey of 226 on.
      {ScreenFilter::Sepia, Rgb(255, 0, 0), Rgb(106, 106, 76)},
      {ScreenFilter::Sepia, Rgb(255, 255, 255), Rgb(255, 255, 253)},
      {ScreenFilter::Sepia, Rgb(0, 0, 0), Rgb(30, 30, 0)},
      // TaviroBlue: v, v + 20 (255 from 236), v + 80 (255 from 176).
      {ScreenFilter::TaviroBlue, Rgb(0, 0, 0), Rgb(0, 20, 80)},
      {ScreenFilter::TaviroBlue, Rgb(255, 0, 0), Rgb(76, 96, 156)},
      {ScreenFilter::TaviroBlue, Rgb(0, 255, 0), Rgb(150, 170, 230)},
      {ScreenFilter::TaviroBlue, Rgb(255, 255, 255), Rgb(253, 255, 255)},
      {ScreenFilter::NegaPosi, Rgb(255, 0, 16), Rgb(0, 255, 239)},
      {ScreenFilter::Copy, 0x80123456u, 0x123456u},
  };
  // The input is made opaque, yet the expected values have a top byte of 0: the filter returns
  // colour only.
  for (const Case& c : cases)
    EXPECT_EQ(FilterScreenPixel(c.filter, c.in | 0xFF000000u), c.out) << int(c.filter) << " " << std::hex << c.in;
}

TEST(ScreenFilterPixels, OnlyTheAreaIsFilteredAndAlphaStays) {
  ASSERT_EQ(BuildTrigTables(), 1);
  // The frame is red and the surface blue, so a filtered pixel (grey 0x4C, which is 76) cannot be
  // confused with one left alone.
  std::vector<uint32_t> frame(size_t(kFrameWidth) * kFrameHeight, 0xFFFF0000u);
  Image* surface = CreateBlankImage(8, 4, 0x0000FF, 255);
  ASSERT_NE(surface, nullptr);
  // Surface at (1020, 574): it leaves the screen to the right and below.
  const BlendStrip area = SurfaceScreenArea(*surface, 1020, 574, DirtyRectStrip({0, 0, 1024, 576}));
  EXPECT_EQ(area.left, 1020);
  // `right` is one past the last column, while `bottom` is the last row itself: rows 574 and 575
  // are both filtered below.
  EXPECT_EQ(area.right, 1024);
  EXPECT_EQ(area.top, 574);
  EXPECT_EQ(area.bottom, 575);
  FilterFrameArea(ScreenFilter::Monochrome, frame.data(), *surface, 1020, 574, area);
  EXPECT_EQ(surface->rowTable[0][0], 0xFF4C4C4Cu);
  // Row 1, column 3 of the surface is screen pixel (1023, 575), the last one on the screen. Column
  // 4 and row 2 are the first beyond it.
  EXPECT_EQ(surface->rowTable[1][3], 0xFF4C4C4Cu);
  EXPECT_EQ(surface->rowTable[0][4], 0xFF0000FFu) << "off the screen";
  EXPECT_EQ(surface->rowTable[2][0], 0xFF0000FFu) << "off the screen";
  // A dirty rectangle elsewhere gives no area.
  const BlendStrip none = SurfaceScreenArea(*surface, 10, 10, DirtyRectStrip({100, 100, 200, 200}));
  // An area is empty when `right` does not exceed `left`; a default dirty rectangle gives the
  // same.
  EXPECT_LE(none.right, none.left);
  EXPECT_LE(DirtyRectStrip(DirtyRect{}).right, DirtyRectStrip(DirtyRect{}).left);
  ReleaseImage(&surface);
}

// The lens of one diameter, written out plainly.
struct LensModel {
  // One entry per pixel of the d by d square, row by row: the whole-pixel step to the source, the
  // blend weights 0..255, and whether the pixel is within the circle.
  std::vector<int> ox, oy, wx, wy;
  std::vector<bool> inside;
};
// Two passes are needed: the scale applied in the second depends on the largest displacement,
// known only once the first has covered the whole lens.
LensModel ModelLens(int d, double k, double s) {
  LensModel m;
  const int n = d * d, r = d / 2;
  m.ox.assign(n, 0);
  m.oy.assign(n, 0);
  m.wx.assign(n, 0);
  m.wy.assign(n, 0);
  m.inside.assign(n, false);
  std::vector<double> f(n, 0);
  double mx = 0, my = 0;
  for (int a = 0; a < d; ++a)
    for (int c = 0; c < d; ++c) {
      const double dist2 = double(c - r) * (c - r) + double(a - r) * (a - r);
      // The rim itself is outside. With d = 40 the radius is 20, so row 0 and column 0 contain no
      // lens pixel.
      if (dist2 >= double(r) * r) continue;
      // The height of a spherical cap above the plane of its rim, for a sphere of radius r * k.
      // With k = 1 and s = 1 the centre has height r and factor r / (r + r) = 0.5; towards the rim
      // the factor falls to 0.
      const double top = std::sqrt(r * k * r * k - dist2) - std::sqrt(r * k * r * k - double(r) * r);
      f[a * d + c] = top / (top + r * s);
      m.inside[a * d + c] = true;
      mx = std::max(mx, std::abs(f[a * d + c] * (c - r)));
      my = std::max(my, std::abs(f[a * d + c] * (a - r)));
    }
  for (int a = 0; a < d; ++a)
    for (int c = 0; c < d; ++c) {
      if (!m.inside[a * d + c]) continue;
      // Scaling by 128 / (max + 1) keeps displacements below 128, and the 1 avoids a division by
      // zero when nothing moves. A maximum of 9 becomes 115.2.
      const double dx = f[a * d + c] * (c - r) * (128 / (mx + 1)), dy = f[a * d + c] * (a - r) * (128 / (my + 1));
      // The step leads towards the centre. A displacement of 2.3 gives -2 and one of -2.3 gives 3,
      // because `floor` rounds down on both sides.
      int ox = int(-std::floor(dx)), oy = int(-std::floor(dy));
      if (c + ox < 0 || c + ox >= d) ox = 0;
      if (a + oy < 0 || a + oy >= d) oy = 0;
      m.ox[a * d + c] = ox;
      m.oy[a * d + c] = oy;
      // The weight is measured from the step after a step leaving the square was reset to 0, so
      // the order matters. Normally it is a fraction: 2.3 with step -2 gives 76. After a reset it
      // can pass 255 and keeps its low byte: 2.5 with step 0 gives 637, stored as 125.
      m.wx[a * d + c] = int(std::abs(std::abs(dx) - std::abs(ox)) * 255) & 255;
      m.wy[a * d + c] = int(std::abs(std::abs(dy) - std::abs(oy)) * 255) & 255;
    }
  return m;
}

TEST(LensTablesTest, TablesEqualTheModel) {
  for (auto [d, k, s] : {std::tuple{40, 1.0, 1.0}, {41, 1.5, 2.0}, {200, 1.0, 1.0}}) {
    LensTables lens;
    ASSERT_TRUE(BuildLensTables(lens, d, k, s));
    const LensModel m = ModelLens(d, k, s);
    for (int i = 0; i < d * d; ++i) {
      if (!m.inside[i]) {
        // Outside the circle only the marker in `weights` is compared, not the offsets.
        ASSERT_EQ(lens.weights[i], kLensOutside) << i;
        continue;
      }
      // Offsets are stored in pairs, x then y, so pixel i starts at i * 2.
      ASSERT_EQ(lens.offsets[i * 2], m.ox[i]) << d << " pixel " << i;
      ASSERT_EQ(lens.offsets[i * 2 + 1], m.oy[i]) << d << " pixel " << i;
      // From the low byte up: wx, 255 - wx, wy, 255 - wy. Weights 76 and 178 pack to 0x4DB2B34C.
      ASSERT_EQ(lens.weights[i], uint32_t(m.wx[i] | (255 - m.wx[i]) << 8 | m.wy[i] << 16 | (255 - m.wy[i]) << 24));
    }
  }
}

TEST(LensTablesTest, CurvatureBelowOneIsOne) {
  LensTables one, half, zero;
  ASSERT_TRUE(BuildLensTables(one, 64, 1.0, 1.0));
  // Below 1 the sphere would be smaller than the lens, and the square root at the rim would be of
  // a negative number.
  ASSERT_TRUE(BuildLensTables(half, 64, 0.5, 1.0));
  ASSERT_TRUE(BuildLensTables(zero, 64, 0.0, 1.0));
  EXPECT_EQ(half.offsets, one.offsets);
  EXPECT_EQ(half.weights, one.weights);
  EXPECT_EQ(zero.weights, one.weights);
  // A distance factor that makes a denominator 0 gives finite tables.
  LensTables odd;
  ASSERT_TRUE(BuildLensTables(odd, 64, 1.0, 0.0));
  EXPECT_FALSE(BuildLensTables(odd, 0, 1.0, 1.0));
}

TEST(LensTablesTest, SamplesMixTheNeighboursAndStayOnTheScreen) {
  std::vector<uint32_t> frame(size_t(kFrameWidth) * kFrameHeight);
  // The channels hold x, y and their exclusive or, so neighbouring pixels differ and a sample
  // taken one pixel off shows.
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x) frame[size_t(y) * kFrameWidth + x] = Rgb(x & 255, y & 255, (x ^ y) & 255);
  LensTables lens;
  ASSERT_TRUE(BuildLensTables(lens, 64, 1.0, 1.0));
  // A lens over the top-left corner reaches past the screen.
  Image* surface = CreateBlankImage(64, 64, 0, 0);
  // Lens pixel (20, 20) lies on the screen's corner, leaving 64 - 20 = 44 rows and columns
  // visible.
  const int x = -20, y = -20;
  BlendStrip area = SurfaceScreenArea(*surface, x, y, DirtyRectStrip({0, 0, 1024, 576}));
  LensFrameArea(lens, frame.data(), *surface, x, y, area);
  auto mix = [](uint32_t a, uint32_t b, uint32_t w) {
    uint32_t out = 0;
    // Each product is shifted down on its own, so both lose their fractions: 200 with w = 0 gives
    // 200 * 255 >> 8 = 199. Alpha is left out.
    for (int sh = 0; sh < 24; sh += 8)
      out |= std::min<uint32_t>(((a >> sh & 255) * (255 - w) >> 8) + ((b >> sh & 255) * w >> 8), 255) << sh;
    return out;
  };
  for (int row = 1; row < 44; ++row)
    for (int col = 0; col < 44; ++col) {
      const int a = row - y, c = col - x, i = a * 64 + c;
      uint32_t expected;
      if (lens.weights[i] == kLensOutside) {
        expected = frame[size_t(row) * kFrameWidth + col];
      } else {
        // The lower limit is 1 because the blend also reads the pixel to the left and the one
        // above; at (1, 1) that reaches the first pixel of the frame.
        const int sr = std::clamp(row + lens.offsets[i * 2 + 1], 1, 575), sc = std::clamp(col + lens.offsets[i * 2], 1, 1023);
        const uint32_t* p = &frame[size_t(sr) * kFrameWidth + sc];
        const uint32_t w = lens.weights[i];
        // First across in both rows, then between the rows. A displacement of 2.3 steps 2 left and
        // gives the next pixel to the left a weight of 0.3, so the sample lies 2.3 away.
        expected = mix(mix(p[0], p[-1], w & 255), mix(p[-kFrameWidth], p[-kFrameWidth - 1], w & 255), w >> 16 & 255);
      }
      ASSERT_EQ(surface->rowTable[a][c] & 0xFFFFFF, expected) << row << "," << col;
    }
  EXPECT_EQ(surface->rowTable[20][20], 0u) << "row 0 of the screen is left alone";
  ReleaseImage(&surface);
}

TEST(MosaicBlocks, BlockAveragesAreExact) {
  Image* source = CreateBlankImage(8, 6, 0, 0);
  Image* output = CreateBlankImage(8, 6, 0, 0);
  // Each channel follows a different rule, so a mix-up of channels or of x and y changes the
  // averages.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) source->rowTable[y][x] = uint32_t(x * 10 + y) | uint32_t(255 - x) << 8 | 0x80u << 16 | uint32_t(y * 40) << 24;
  ASSERT_TRUE(DrawMosaicBlocks(*source, *output, 3));
  // Block (0,0): x 0..2, y 0..2. Blue sums 0+1+2+10+11+12+20+21+22 = 99 -> 11.
  EXPECT_EQ(output->rowTable[0][0], 11u | 254u << 8 | 0x80u << 16 | 40u << 24);
  EXPECT_EQ(output->rowTable[2][2], output->rowTable[0][0]);
  // Block (1,1): x 3..5, y 3..5. Blue (33+34+35+43+...+55)/9 = 44, green 251, alpha 160.
  EXPECT_EQ(output->rowTable[5][5], 44u | 251u << 8 | 0x80u << 16 | 160u << 24);
  // Columns 6, 7 lie right of the last whole block.
  EXPECT_EQ(output->rowTable[0][6], 0u);
  EXPECT_FALSE(DrawMosaicBlocks(*source, *output, 0));
  // A block of 7 is taller than the 6 rows, so no whole block fits and the call is refused, like
  // size 0.
  EXPECT_FALSE(DrawMosaicBlocks(*source, *output, 7));
  ReleaseImage(&source);
  ReleaseImage(&output);
}

TEST(RippleRings, RingFactorInFloatingPoint) {
  EXPECT_EQ(RippleRingFactor(640), 8);
  EXPECT_EQ(RippleRingFactor(1024), 5);
  EXPECT_EQ(RippleRingFactor(256), 20);
  // The factor is 5120 / width as a whole number: 5120 / 300 = 17.07 gives 17. Dividing 1024 by
  // 300 in integers first would give 3 * 5 = 15.
  EXPECT_EQ(RippleRingFactor(300), 17);
  EXPECT_EQ(RippleRingFactor(16), 320);
}

TEST(RippleRings, NoAmplitudeCopiesTheSource) {
  ASSERT_EQ(BuildTrigTables(), 1);
  Image* source = CreateBlankImage(32, 16, 0x123456, 255);
  // The output starts as all zeros, so a pixel the ripple fails to write differs from the opaque
  // source.
  Image* output = CreateBlankImage(32, 16, 0, 0);
  RippleTables tables;
  ASSERT_TRUE(BuildRippleTables(tables, 32, 16, 16, 8));
  // The last argument is the amplitude. At 0 nothing is displaced, whatever the phase and ring
  // factor, so the match must be exact, alpha included.
  DrawRippleFrame(tables, *source, *output, 3, RippleRingFactor(32), 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(output->rowTable[y][x], source->rowTable[y][x]) << x << "," << y;
  ReleaseImage(&source);
  ReleaseImage(&output);
}

}  // namespace
}  // namespace orv
