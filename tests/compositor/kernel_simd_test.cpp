// Every SIMD level must give exactly the reference pixels: random images,
// spans, strips, canvases and masks, drawn once per level and compared.
#include <gtest/gtest.h>

#include <random>
#include <string_view>

#include "blend_fixture.h"
#include "compositor/blend_kernels.h"

namespace orv {
namespace {

using testing::BlendScene;

// Exactly one of plain and masked is set, and callers test plain to decide which signature to
// call.
struct KernelEntry {
  const char* name;
  BlendKernel plain;
  BlendMaskKernel masked;
};

// A kernel is compared only if it is listed here. The name is more than a label: the art test
// lowers the opacity for names that end in "Opacity".
const KernelEntry kKernels[] = {
    {"Normal", KernelNormal, nullptr},
    {"NormalOpacity", KernelNormalOpacity, nullptr},
    {"Add", KernelAdd, nullptr},
    {"AddOpacity", KernelAddOpacity, nullptr},
    {"Sub", KernelSub, nullptr},
    {"SubOpacity", KernelSubOpacity, nullptr},
    {"Mul", KernelMul, nullptr},
    {"MulOpacity", KernelMulOpacity, nullptr},
    {"Overlay", KernelOverlay, nullptr},
    {"OverlayOpacity", KernelOverlayOpacity, nullptr},
    {"Smooth", KernelSmooth, nullptr},
    {"SmoothOpacity", KernelSmoothOpacity, nullptr},
    {"NormalMask", nullptr, KernelNormalMask},
    {"SmoothMask", nullptr, KernelSmoothMask},
    {"AddMask", nullptr, KernelAddMask},
    {"SubMask", nullptr, KernelSubMask},
    {"MulMask", nullptr, KernelMulMask},
    {"OverlayMask", nullptr, KernelOverlayMask},
};

// Pixels that hit the special cases often: clear, solid, black, white, runs.
uint32_t PickPixel(std::mt19937& rng) {
  switch (rng() % 8) {
    case 0: return 0;
    case 1: return 0xFFFFFFFF;
    case 2: return 0xFF000000;
    case 3: return rng() & 0x00FFFFFF;
    case 4: return rng() | 0xFF000000;
    // Alpha 251 to 255, solid and just below it, where a level that tests too loosely for solid
    // pixels would differ from the reference.
    case 5: return (rng() & 0x00FFFFFF) | (251u + rng() % 5) << 24;
    default: return rng();
  }
}

// longRuns: runs as game art has them, long enough to fill whole registers
// (the kernels copy, skip, add or take away such runs without weighing).
void FillPixels(std::mt19937& rng, uint32_t* p, size_t n, bool longRuns = false) {
  // The inner loop advances i. A run is at least 1 long, so the loop always moves on, and the last
  // run is cut at n.
  for (size_t i = 0; i < n;) {
    const uint32_t value = PickPixel(rng);
    // Long runs are 1 to 40 equal pixels, up to five AVX2 registers of 8. Otherwise one run in
    // three is 1 to 9 long and the rest are single pixels, with a quarter of all pixels then
    // picked afresh.
    const size_t run = longRuns ? 1 + rng() % 40 : rng() % 3 == 0 ? 1 + rng() % 9 : 1;
    for (size_t k = 0; k < run && i < n; ++k, ++i) p[i] = !longRuns && rng() % 4 == 0 ? PickPixel(rng) : value;
  }
}

// A random scene with everything a draw needs, so that each kernel and level can repeat it from
// the same starting frame. The mask and the geometry point into this object's own members, so a
// trial must stay where it was built and not be copied.
struct Trial {
  BlendScene scene;
  std::vector<uint32_t> start;
  std::vector<uint8_t> rule = std::vector<uint8_t>(kScreenWidth * kScreenRows);
  uint8_t alphaMap[256];
  // Must be declared after rule, whose data pointer it takes. The contents are filled in later by
  // the constructor, which the mask sees through its pointers.
  TransitionMask mask{kScreenWidth, rule.data(), alphaMap};
  std::vector<EdgeEntry> clipSpans = std::vector<EdgeEntry>(kScreenRows);

  // Every choice comes from the caller's generator, so adding or removing one rng call changes all
  // the scenes that follow for that seed.
  explicit Trial(std::mt19937& rng) {
    const int w = 1 + rng() % 200, h = 1 + rng() % 90;
    const uint16_t formats[] = {ImageFormatPngAlpha, ImageFormatPngAlpha, ImageFormatPng, ImageFormatColor};
    Image* image = CreateBlankImage(w, h, 0, 0);
    // Creation rounds the width up; setting it back leaves rows whose stride is larger than their
    // width, such as width 5 with stride 8.
    image->width = w;
    image->format = formats[rng() % 4];
    FillPixels(rng, image->pixels, ImageBlockPixels(image), rng() % 2 == 0);
    // This format stands for a single colour, and a kernel may fill with one texel instead of
    // sampling, so all texels must agree.
    if (image->format == ImageFormatColor)
      for (size_t i = 0; i < ImageBlockPixels(image); ++i) image->pixels[i] = image->pixels[0];
    // Positions from -60 to 1039 and -40 to 599 put images across every screen edge and sometimes
    // wholly outside. The cast comes before the subtraction because rng() is unsigned.
    scene.Show(image, static_cast<int>(rng() % 1100) - 60, static_cast<int>(rng() % 640) - 40);
    SpriteGeometry* g = scene.object->geometry;
    switch (rng() % 4) {
      case 0: break;  // unscaled
      case 1: g->scaleX = 300 + rng() % 2500, g->scaleY = 300 + rng() % 2500; break;
      case 2: g->rotZ = rng() % 360, g->scaleX = g->scaleY = 500 + rng() % 1500; break;
      default: g->rotZ = rng() % 360, g->rotY = rng() % 60, g->rotX = rng() % 60; break;
    }
    if (rng() % 5 == 0) {  // texture corners reaching outside the image
      g->u[1] = g->u[2] = static_cast<int16_t>(w + rng() % 300);
      g->v[0] = g->v[1] = static_cast<int16_t>(-static_cast<int>(rng() % 40));
    }
    // Comes after the scale, turn and texture changes because the edges and texture steps are
    // computed from them.
    scene.Project(scene.object->geometry->posX == 0 ? static_cast<int>(rng() % 900) : 0, static_cast<int>(rng() % 500));
    scene.object->opacity = static_cast<uint8_t>(1 + rng() % 255);
    if (rng() % 2) {
      Image* canvas = scene.Canvas(0);
      FillPixels(rng, canvas->pixels, ImageBlockPixels(canvas));
    }
    if (rng() % 3 == 0) {
      const int left = rng() % 1024, top = rng() % 576;
      // Right is exclusive and may reach 1024, bottom is inclusive and stops at 575. Left equal to
      // right gives an empty strip, and neither modulus can be 0.
      scene.strip = {left, top, left + static_cast<int>(rng() % (1025 - left)), top + static_cast<int>(rng() % (576 - top))};
    }
    if (rng() % 4 == 0) {
      const int x = rng() % 1024, y = rng() % 576;
      // The clip box counts x and width in bytes, 4 per pixel, but y and height in rows. Zero
      // sizes occur.
      scene.clip = {x * 4, y, static_cast<int>(rng() % (1025 - x)) * 4, static_cast<int>(rng() % (577 - y))};
    }
    if (rng() % 4 == 0) {
      for (EdgeEntry& e : clipSpans) {
        // Both ends are drawn independently from -50 to 1049, so reversed spans and spans off the
        // screen turn up as well.
        e.xMin = static_cast<int16_t>(static_cast<int>(rng() % 1100) - 50);
        e.xMax = static_cast<int16_t>(static_cast<int>(rng() % 1100) - 50);
      }
      g->clipSpans = clipSpans.data();
    }
    for (auto& r : rule) r = static_cast<uint8_t>(rng());
    // Over a third of the entries are 0, so pixels without any coverage are common.
    for (auto& a : alphaMap) a = rng() % 3 == 0 ? 0 : static_cast<uint8_t>(rng());
    start.resize(scene.frame.size());
    FillPixels(rng, start.data(), start.size());
  }

  // The frame drawn at one level; valid until the next draw. (Copies of whole
  // frames into new memory were most of the test's time under the thread
  // checker.)
  const std::vector<uint32_t>& Draw(const KernelEntry& k, BlendLevel level) {
    EXPECT_TRUE(SetBlendLevel(level));
    scene.frame = start;
    if (k.plain)
      k.plain(scene.object, scene.canvas, &scene.strip);
    else
      k.masked(scene.object, scene.canvas, &mask, &scene.strip);
    return scene.frame;
  }
};

class KernelSimdTest : public ::testing::TestWithParam<int> {};

// Several seeds, so that the runs spread over the test processes.
TEST_P(KernelSimdTest, EveryLevelMatchesTheReference) {
  // Scalar is the reference and is not listed. AVX2 joins only where the machine has it, since
  // Draw expects the level switch to succeed.
  std::vector<BlendLevel> levels{BlendLevel::Sse2};
  if (BlendLevelSupported(BlendLevel::Avx2)) levels.push_back(BlendLevel::Avx2);
  std::mt19937 rng(20261217 + GetParam());
  std::vector<uint32_t> reference;
  for (int t = 0; t < 5; ++t) {
    Trial trial(rng);
    for (const KernelEntry& k : kKernels) {
      // This assignment copies the frame, and it has to: Draw returns a reference to the one frame
      // that the next draw overwrites, so holding that reference would compare the frame with
      // itself.
      reference = trial.Draw(k, BlendLevel::Scalar);
      for (BlendLevel level : levels) {
        const std::vector<uint32_t>& got = trial.Draw(k, level);
        if (got == reference) continue;
        // The search needs no bound, as the frames have equal size and are known to differ. Only
        // the first wrong pixel is reported, as x = i % width and y = i / width.
        size_t i = 0;
        while (got[i] == reference[i]) ++i;
        ADD_FAILURE() << "trial " << t << " kernel " << k.name << " level " << static_cast<int>(level) << " pixel ("
                      << i % kScreenWidth << ", " << i / kScreenWidth << "): " << std::hex << got[i] << " != "
                      << reference[i];
      }
    }
  }
  SetBlendLevel(BestBlendLevel());
}

INSTANTIATE_TEST_SUITE_P(Seeds, KernelSimdTest, ::testing::Range(0, 8));

// Game art: bands of solid, clear, nearly solid and soft pixels, many
// registers long, which the kernels copy or skip run by run without weighing;
// drawn unscaled, enlarged, reduced and turned.
TEST(KernelSimdArtTest, RunsOfSolidAndClearPixelsMatchTheReference) {
  std::vector<BlendLevel> levels{BlendLevel::Sse2};
  if (BlendLevelSupported(BlendLevel::Avx2)) levels.push_back(BlendLevel::Avx2);
  std::mt19937 rng(5);
  const int w = 200, h = 90;
  std::vector<uint32_t> art(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t colour = rng() & 0xFFFFFF;
      // Tiles of 40 x 16 pixels, shifted by one band every 16 rows. Pixel (85, 20) gives 2 + 1 =
      // 3, the nearly solid band with alpha 251 to 255.
      const int band = (x / 40 + y / 16) % 5;
      const uint32_t alpha = band < 2 ? 255 : band == 2 ? 0 : band == 3 ? 251 + rng() % 5 : rng() & 0xFF;
      art[y * w + x] = colour | alpha << 24;
    }
  std::vector<uint32_t> start(kScreenWidth * kScreenRows);
  FillPixels(rng, start.data(), start.size());
  struct Shape {
    int scale, turn;
  };
  for (const Shape shape : {Shape{1000, 0}, Shape{1500, 0}, Shape{700, 0}, Shape{1300, 25}}) {
    BlendScene scene;
    scene.Show(testing::MakeImage(w, h, ImageFormatPngAlpha, art), 37, 41);
    scene.object->geometry->scaleX = scene.object->geometry->scaleY = shape.scale;
    scene.object->geometry->rotZ = shape.turn;
    scene.Project(337, 241);
    for (const KernelEntry& k : kKernels) {
      if (!k.plain) continue;
      // Kernels without "Opacity" in their name are run at the full 255, the others at 130 so that
      // the extra weight matters.
      scene.object->opacity = std::string_view(k.name).ends_with("Opacity") ? 130 : 255;
      // Unlike Trial::Draw this returns a copy of the frame, so the reference stays intact while
      // the other levels draw.
      auto draw = [&](BlendLevel level) {
        EXPECT_TRUE(SetBlendLevel(level));
        scene.frame = start;
        k.plain(scene.object, nullptr, &scene.strip);
        return scene.frame;
      };
      const std::vector<uint32_t> reference = draw(BlendLevel::Scalar);
      for (BlendLevel level : levels)
        EXPECT_TRUE(draw(level) == reference) << k.name << " scale " << shape.scale << " turn " << shape.turn
                                              << " level " << static_cast<int>(level);
    }
  }
  SetBlendLevel(BestBlendLevel());
}


}  // namespace
}  // namespace orv
