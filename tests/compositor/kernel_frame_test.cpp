// Which pixels a kernel draws: strips, clip boxes, clip spans, spans that
// start left of the screen, sampling, smoothing and transition masks.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "blend_fixture.h"
#include "compositor/blend_kernels.h"
#include "compositor/blend_rows.h"
#include "compositor/blend_workers.h"

namespace orv {
namespace {

using testing::BlendScene;
using testing::MakeImage;

constexpr uint32_t kMark = 0x12345678;

// A 64 x 16 opaque image whose texel (x, y) holds x | y << 8 | 0xFF << 24.
Image* Gradient(int w = 64, int h = 16) {
  std::vector<uint32_t> pixels(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[y * w + x] = 0xFF000000u | x | y << 8;
  return MakeImage(w, h, ImageFormatPng, pixels);
}

// Drawn columns of a row as [first, last], or {-1, -1}.
std::pair<int, int> DrawnColumns(BlendScene& scene, int y) {
  int first = -1, last = -1;
  for (int x = 0; x < kScreenWidth; ++x)
    if (scene.At(x, y) != kMark) {
      if (first < 0) first = x;
      last = x;
    }
  return {first, last};
}

TEST(KernelFrameTest, StripAndClipBoxLimitRowsAndColumns) {
  struct Case {
    const char* name;
    BlendStrip strip;
    ClipBox clip;
    int row, first, last;  // expected drawn columns of row (first -1: none)
    int rowAbove, rowBelow;  // rows that stay untouched
  };
  // Image at (10, 2): columns 10..73, rows 2..17.
  const Case cases[] = {
      {"strip row 5 only", {0, 5, 1024, 5}, {0, 0, 4096, 576}, 5, 10, 73, 4, 6},
      {"strip columns 12..24", {12, 0, 25, 575}, {0, 0, 4096, 576}, 9, 12, 24, 1, 18},
      {"clip box in bytes", {0, 0, 1024, 575}, {20 * 4, 6, 10 * 4, 3}, 7, 20, 29, 5, 9},
      {"negative clip size", {0, 0, 1024, 575}, {0, 0, -4, 576}, 7, -1, -1, 1, 18},
      {"empty dirty rectangle", {-1, -1, -1, -1}, {0, 0, 4096, 576}, 7, -1, -1, 1, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlendScene scene;
    scene.Fill(kMark);
    scene.Show(Gradient(), 10, 2);
    scene.strip = c.strip;
    scene.clip = c.clip;
    KernelNormal(scene.object, nullptr, &scene.strip);
    EXPECT_EQ(DrawnColumns(scene, c.row), std::make_pair(c.first, c.last));
    EXPECT_EQ(DrawnColumns(scene, c.rowAbove).first, -1);
    EXPECT_EQ(DrawnColumns(scene, c.rowBelow).first, -1);
  }
}

TEST(KernelFrameTest, SpanLeftOfTheScreenStartsAtTheRightTexel) {
  BlendScene scene;
  scene.Fill(kMark);
  scene.Show(Gradient(), -5, 0);
  EXPECT_EQ(scene.object->geometry->edges[0].xMin, -5);
  KernelNormal(scene.object, nullptr, &scene.strip);
  EXPECT_EQ(scene.At(0, 3), 0xFF000305u);
  EXPECT_EQ(scene.At(58, 3), 0xFF00033Fu);
  EXPECT_EQ(scene.At(59, 3), kMark);
  // The same through a scaled span: the first texel is that of step 5.
  scene.Fill(kMark);
  scene.object->geometry->scaleX = 2000;
  scene.Project(-5, 0);
  const int32_t xMin = scene.object->geometry->edges[3].xMin, du = scene.object->geometry->spanDu[3];
  ASSERT_LT(xMin, 0);
  KernelNormal(scene.object, nullptr, &scene.strip);
  EXPECT_EQ(scene.At(0, 3) & 0xFF, static_cast<uint32_t>(du * -xMin) >> 16);
}

TEST(KernelFrameTest, ClipSpansLimitEachRow) {
  BlendScene scene;
  scene.Fill(kMark);
  scene.Show(Gradient(), 0, 0);
  std::vector<EdgeEntry> spans(kScreenRows, EdgeEntry{0, 1023, 0, 0, 0, 0});
  spans[1] = {10, 20, 0, 0, 0, 0};
  spans[2] = {-5, 20, 0, 0, 0, 0};
  spans[3] = {30, 20, 0, 0, 0, 0};  // xMin > xMax: row skipped
  spans[4] = {5, -3, 0, 0, 0, 0};   // xMax < 0: nothing
  scene.object->geometry->clipSpans = spans.data();
  scene.strip.left = 3;
  KernelNormal(scene.object, nullptr, &scene.strip);
  EXPECT_EQ(DrawnColumns(scene, 1), std::make_pair(10, 19));
  EXPECT_EQ(DrawnColumns(scene, 2), std::make_pair(3, 19));
  EXPECT_EQ(DrawnColumns(scene, 3).first, -1);
  EXPECT_EQ(DrawnColumns(scene, 4).first, -1);
  EXPECT_EQ(DrawnColumns(scene, 5), std::make_pair(3, 63));
}

TEST(KernelFrameTest, OneColourImageFillsWhateverTheTextureSays) {
  BlendScene scene;
  scene.Show(MakeImage(8, 8, ImageFormatColor, {0x00336699}), 100, 100);
  SpriteGeometry* g = scene.object->geometry;
  g->u[1] = g->u[2] = 5000;  // far outside the image
  scene.Project(100, 100);
  KernelNormal(scene.object, nullptr, &scene.strip);
  for (int x = 100; x < 108; ++x) EXPECT_EQ(scene.At(x, 103), 0x00336699u) << x;
}

TEST(KernelFrameTest, TexelsOutsideTheImageReadTransparentBlack) {
  // Texture corners far outside a 4 x 4 image: the reads stay inside its
  // memory (the address checker would stop us) and outside give clear pixels.
  BlendScene scene;
  scene.Fill(kMark);
  scene.Show(MakeImage(4, 4, ImageFormatPngAlpha, {0xFFFFFFFF}), 0, 0);
  SpriteGeometry* g = scene.object->geometry;
  g->u[0] = g->u[3] = -3000;
  g->u[1] = g->u[2] = 3000;
  g->v[0] = g->v[1] = -500;
  g->v[2] = g->v[3] = 500;
  for (BlendKernel kernel : {KernelNormal, KernelSmooth, KernelMul}) {
    scene.Fill(kMark);
    g->scaleX = g->scaleY = 100000;
    scene.Project(500, 280);
    EXPECT_EQ(kernel(scene.object, nullptr, &scene.strip), 1);
    EXPECT_EQ(scene.At(0, 0), kMark);  // clear texels leave the frame
  }
}

TEST(KernelFrameTest, SmoothedKernels) {
  // Unscaled: exactly the unsmoothed pixels.
  {
    BlendScene a, b;
    std::vector<uint32_t> pixels;
    for (int i = 0; i < 64; ++i) pixels.push_back(i % 3 ? 0x80FFFFFF + i * 0x01030507u : 0xFF102030u);
    a.Show(MakeImage(8, 8, ImageFormatPngAlpha, pixels), 3, 3);
    b.Show(MakeImage(8, 8, ImageFormatPngAlpha, pixels), 3, 3);
    KernelSmooth(a.object, nullptr, &a.strip);
    KernelNormal(b.object, nullptr, &b.strip);
    EXPECT_EQ(a.frame, b.frame);
  }
  // Solid white at 150 %: samples 251..253, pairs copied with alpha raised to 255.
  BlendScene scene;
  scene.Show(MakeImage(40, 40, ImageFormatPngAlpha, {0xFFFFFFFF}), 100, 100);
  scene.object->geometry->scaleX = scene.object->geometry->scaleY = 1500;
  scene.Project(100, 100);
  KernelSmooth(scene.object, nullptr, &scene.strip);
  const int y = 110;
  const EdgeEntry& e = scene.object->geometry->edges[y];
  for (int x = e.xMin; x + 1 < e.xMax - 4; x += 2) {
    for (int k = 0; k < 2; ++k) {
      const uint32_t p = scene.At(x + k, y);
      EXPECT_EQ(p >> 24, 255u) << x;
      EXPECT_GE(p & 0xFF, 251u) << x;
      EXPECT_LE(p & 0xFF, 253u) << x;
    }
  }
  // Rotated: only pairs sampled at exactly 251 are copied; the others are
  // weighted by the raised alpha 255 over black: 251 * 255 / 256 = 250 at most.
  BlendScene turned;
  turned.Show(MakeImage(40, 40, ImageFormatPngAlpha, {0xFFFFFFFF}), 100, 100);
  turned.object->geometry->rotZ = 30;
  turned.object->geometry->scaleX = turned.object->geometry->scaleY = 1500;
  turned.Project(100, 100);
  KernelSmooth(turned.object, nullptr, &turned.strip);
  int copied = 0, weighted = 0;
  for (int x = 100; x < 140; ++x) {
    const uint32_t p = turned.At(x, 125);
    if (p == 0) continue;
    if ((p & 0xFF) == 251 && p >> 24 == 255) ++copied;
    else if ((p & 0xFF) <= 252 && (p >> 24) == 254) ++weighted;
    else ADD_FAILURE() << std::hex << p;
  }
  EXPECT_GT(weighted, 0);
  (void)copied;
}

TEST(KernelFrameTest, BilinearSampleReadsPastTheRowAndIntoTheSpareRow) {
  // Row 0 blue, row 1 green, 4 wide: right of row 0's last pixel comes row 1's first.
  Image* image = MakeImage(4, 2, ImageFormatPng, {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF,
                                                   0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00});
  const uint32_t right = SampleBilinearAt(image, 0x38000, 0);  // x 3.5 on row 0
  EXPECT_EQ((right >> 8) & 0xFF, (((255 * 128) >> 8) * 255) >> 8);
  const uint32_t below = SampleBilinearAt(image, 0, 0x18000);  // y 1.5: the zero spare row below
  EXPECT_EQ((below >> 8) & 0xFF, ((255 * 255 >> 8) * 127) >> 8);
  // The weights sum to 255: solid white samples to 253 on a texel and 251 half way.
  Image* white = MakeImage(4, 4, ImageFormatPng, {0xFFFFFFFF});
  EXPECT_EQ(SampleBilinearAt(white, 0x10000, 0x10000), 0xFDFDFDFDu);
  EXPECT_EQ(SampleBilinearAt(white, 0x18000, 0x18000), 0xFBFBFBFBu);
  ReleaseImage(&image);
  ReleaseImage(&white);
}

TEST(KernelFrameTest, RowOfBilinearSamplesMatchesTheSampleDefinition) {
  std::mt19937 rng(11);
  std::vector<uint32_t> pixels(37 * 23);
  for (auto& p : pixels) p = rng();
  Image* image = MakeImage(37, 23, ImageFormatPngAlpha, pixels);
  uint32_t buf[kScreenWidth];
  for (int t = 0; t < 200; ++t) {
    // Rows inside the picture and rows that cross its edges.
    RowPlan row{0, 0, 1 + static_cast<int32_t>(rng() % 300), static_cast<int32_t>(rng() % (40 << 16)) - (2 << 16),
                static_cast<int32_t>(rng() % (26 << 16)) - (2 << 16), static_cast<int32_t>(rng() % 0x8000),
                static_cast<int32_t>(rng() % 0x4000) - 0x2000};
    if (t % 2) row.u = row.v = 0x8000, row.du = row.dv = 0x800, row.count = 200;
    for (BilinearRowFn inside : {BilinearRowScalar, Sse2BilinearRow, Avx2BilinearRow}) {
      if (inside == Avx2BilinearRow && !BlendLevelSupported(BlendLevel::Avx2)) continue;
      SampleBilinear(image, row, buf, inside);
      for (int i = 0; i < row.count; ++i)
        ASSERT_EQ(buf[i], SampleBilinearAt(image, row.u + row.du * i, row.v + row.dv * i)) << t << " " << i;
    }
  }
  ReleaseImage(&image);
}

TEST(KernelFrameTest, TransitionMaskWeights) {
  std::vector<uint8_t> rule(kScreenWidth * kScreenRows, 7);
  uint8_t map[256] = {};
  TransitionMask mask{kScreenWidth, rule.data(), map};
  struct Case {
    const char* name;
    BlendMaskKernel kernel;
    uint8_t coverage;
    uint8_t opacity;
    uint16_t format;
    uint32_t src;
    uint32_t canvas;  // 0: no canvas
    bool scaled;
    uint32_t expected;  // over black
  };
  const Case cases[] = {
      {"zero coverage leaves the frame", KernelNormalMask, 0, 255, ImageFormatPng, 0xFFFFFFFF, 0, false, 0},
      {"full coverage at full opacity weighs 253", KernelNormalMask, 255, 255, ImageFormatPng, 0xFFFFFFFF, 0, false,
       0xFCFCFCFC},
      {"clear source never drawn", KernelNormalMask, 255, 255, ImageFormatPngAlpha, 0x00FFFFFF, 0, false, 0},
      {"canvas blue 0 stops everything", KernelAddMask, 255, 255, ImageFormatPng, 0xFFFFFFFF, 0xFFFFFF00, false, 0},
      {"overlay unscaled uses the coverage itself", KernelOverlayMask, 200, 255, ImageFormatPng, 0xFFFFFFFF, 0, false,
       0},
      {"overlay scaled weighs by 255 first", KernelOverlayMask, 200, 255, ImageFormatPng, 0xFFFFFFFF, 0, true, 0},
  };
  // Overlay of white over black is 0 in colour and 255 - 254 in alpha, so the
  // two overlay rows are checked through their alpha below.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::fill(std::begin(map), std::end(map), c.coverage);
    BlendScene scene;
    scene.Show(MakeImage(8, 2, c.format, {c.src}), 20, 20);
    scene.object->opacity = c.opacity;
    if (c.scaled) {
      scene.object->geometry->scaleY = 2000;
      scene.Project(20, 20);
    }
    if (c.canvas) scene.Canvas(c.canvas);
    EXPECT_EQ(c.kernel(scene.object, scene.canvas, &mask, &scene.strip), 1);
    if (c.kernel == KernelOverlayMask) {
      // Destination alpha 0 takes the multiply branch: v = 0; with destination alpha 200
      // the screen branch gives 255, weighted by e.
      scene.Fill(0xC8000000);
      c.kernel(scene.object, scene.canvas, &mask, &scene.strip);
      const int e = c.scaled ? (255 * ((255 * 200) >> 8)) >> 8 : (255 * 200) >> 8;
      EXPECT_EQ(scene.At(23, 20) >> 24, static_cast<uint32_t>(200 + ((55 * e) >> 8)));
      continue;
    }
    for (int x = 20; x < 27; ++x) EXPECT_EQ(scene.At(x, 20), c.expected) << x;  // odd lengths too
  }
}

}  // namespace
}  // namespace orv
