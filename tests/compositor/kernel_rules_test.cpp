// The pixel rules of the kernels on short rows, worked out by hand.
#include <gtest/gtest.h>

#include "blend_fixture.h"
#include "compositor/blend_kernels.h"

namespace orv {
namespace {

using testing::BlendScene;
using testing::MakeImage;

// One hand-computed row: a kernel draws src over a row filled with dst, and each resulting pixel
// must equal expected exactly.
struct PixelCase {
  const char* name;
  BlendKernel kernel;
  uint8_t opacity;
  // Picks the image format. Without alpha the top byte of a source pixel is no weight; it is
  // blended like the colour channels, so 0x00123456 is copied with its zero.
  bool alpha;
  std::vector<uint32_t> src;
  uint32_t dst;
  std::vector<uint32_t> canvas;  // empty: no canvas
  // Its length also sets how many columns are drawn; an odd length reaches the code for a last
  // pixel without a partner.
  std::vector<uint32_t> expected;
};

const uint32_t W = 0xFFFFFFFF;

// Weights are applied as a product shifted right by 8, so full weight loses one step: 255 * 255 >>
// 8 = 254, the 0xFE of a weighted white pixel over black. Factors are cut one after another, so
// their order shows: alpha 255 x canvas 128 gives 127, x opacity 128 gives 63, and white then ends
// at 62 (0x3E). Overlay picks its formula per channel by the destination: source 200 over 100
// gives 2 * 200 * 100 >> 8 = 156 (0x9C), over 200 it gives 255 - (2 * 55 * 55 >> 8) = 232 (0xE8).
const PixelCase kCases[] = {
    // Normal.
    {"opaque pair copied, odd last weighted", KernelNormal, 255, true, {W, W, W}, 0, {}, {W, W, 0xFEFEFEFE}},
    {"solid beside translucent weighted by 255", KernelNormal, 255, true, {W, 0x80FFFFFF}, 0, {},
     {0xFEFEFEFE, 0x407F7F7F}},
    {"clear pair left alone", KernelNormal, 255, true, {0x00FFFFFF, 0x00FFFFFF}, 0x11223344, {},
     {0x11223344, 0x11223344}},
    {"clear pixel beside solid is weighted by 0", KernelNormal, 255, true, {0x00FFFFFF, W}, 0x11223344, {},
     {0x11223344, 0xFEFEFEFE}},
    {"no alpha: straight copy", KernelNormal, 255, false, {0x00123456, 0x00ABCDEF, 0x00010203}, 0x99999999, {},
     {0x00123456, 0x00ABCDEF, 0x00010203}},
    {"opacity without alpha", KernelNormalOpacity, 128, false, {0x00FFFFFF}, 0, {}, {0x007F7F7F, 0x007F7F7F, 0x007F7F7F}},
    {"opacity with alpha", KernelNormalOpacity, 128, true, {W, W}, 0, {}, {0x7E7E7E7E, 0x7E7E7E7E}},
    {"opacity: solid pair not copied", KernelNormalOpacity, 254, true, {W, W}, 0, {}, {0xFCFCFCFC, 0xFCFCFCFC}},
    {"white canvas pair copied, odd last weighted", KernelNormal, 255, false, {0x00FFFFFF}, 0, {W, W, W},
     {0x00FFFFFF, 0x00FFFFFF, 0x00FEFEFE}},
    {"black canvas pair left, odd last weights alpha", KernelNormal, 255, false, {0x00FFFFFF}, 0x11223344,
     {0xFF000000, 0xFF000000, 0xFF000000}, {0x11223344, 0x11223344, 0x00223344}},
    {"canvas times alpha", KernelNormal, 255, true, {W, W}, 0, {0x80808080, 0x80808080}, {0x7E7E7E7E, 0x7E7E7E7E}},
    {"canvas channel by channel", KernelNormal, 255, true, {W, W}, 0, {0xFF00FF80, 0xFF00FF80},
     {0xFD00FD7E, 0xFD00FD7E}},
    {"canvas, alpha, opacity: alpha x canvas first", KernelNormalOpacity, 128, true, {W, W}, 0,
     {0x80808080, 0x80808080}, {0x3E3E3E3E, 0x3E3E3E3E}},
    {"canvas, no alpha, opacity", KernelNormalOpacity, 128, false, {W, W}, 0, {W, W}, {0x7E7E7E7E, 0x7E7E7E7E}},
    // Additive and subtractive.
    {"add saturates in every channel", KernelAdd, 255, false, {0xC8C8C8C8}, 0x64646464, {}, {W, W, W}},
    {"add weighted by alpha", KernelAdd, 255, true, {0x80404040, 0x80404040}, 0x10101010, {},
     {0x50303030, 0x50303030}},
    {"sub floors at 0", KernelSub, 255, false, {0xC8C8C8C8}, 0x64646464, {}, {0, 0, 0}},
    {"sub with opacity", KernelSubOpacity, 128, false, {0xC8C8C8C8}, W, {}, {0x9B9B9B9B, 0x9B9B9B9B}},
    {"add with opacity", KernelAddOpacity, 128, false, {0xC8C8C8C8}, 0x10101010, {}, {0x74747474}},
    {"add under a white canvas: pair direct, odd last weighted", KernelAdd, 255, false, {0x00404040}, 0x10101010,
     {W, W, W}, {0x10505050, 0x10505050, 0x104F4F4F}},
    {"sub, alpha times canvas", KernelSub, 255, true, {0x80404040}, W, {0x80808080, 0x80808080},
     {0xDFEFEFEF, 0xDFEFEFEF}},
    {"add, opacity after alpha times canvas", KernelAddOpacity, 128, true, {0xFF404040}, 0,
     {0x80808080, 0x80808080, 0x80808080}, {0x3E0F0F0F, 0x3E0F0F0F, 0x3E0F0F0F}},
    // Multiply.
    {"multiply 128 over 255", KernelMul, 255, false, {0x80808080}, W, {}, {0x7F7F7F7F, 0x7F7F7F7F, 0x7F7F7F7F}},
    {"multiply weighted", KernelMulOpacity, 128, false, {0x80808080}, W, {}, {0xBFBFBFBF}},
    {"multiply, clear pair left", KernelMul, 255, true, {0x00000000}, W, {}, {W, W}},
    // Overlay: one pixel at a time, threshold 0 on alpha.
    {"overlay direct", KernelOverlay, 255, false, {0xC8C8C8C8, 0x00C8C8C8}, 0x0164C864, {},
     {0x929CE89C, 0x059CE89C}},
    {"overlay skips clear pixels only", KernelOverlay, 255, true, {0x00C8C8C8, 0xFFC8C8C8}, 0x01646464, {},
     {0x01646464, 0xFE9B9B9B}},
    {"overlay under canvas keeps destination alpha", KernelOverlay, 255, false, {0xC8C8C8C8}, 0x7F646464, {W},
     {0x7F9B9B9B}},
    {"overlay under black canvas left alone", KernelOverlay, 255, false, {0xC8C8C8C8}, 0x7F646464, {0xFF000000},
     {0x7F646464}},
    {"overlay canvas with alpha weights alpha by alpha", KernelOverlay, 255, true, {0x80C8C8C8}, 0x01646464,
     {W}, {0x017F7F7F}},
    {"multiply under a canvas with opacity", KernelMulOpacity, 128, false, {0x80808080}, W, {W, W},
     {0xBFBFBFBF, 0xBFBFBFBF}},
    {"overlay opacity, canvas and alpha: opacity first", KernelOverlayOpacity, 128, true, {0x80C8C8C8}, 0x01646464,
     {W}, {0x01717171}},
    {"overlay opacity", KernelOverlayOpacity, 128, false, {0xC8C8C8C8}, 0x01646464, {}, {0x49808080}},
};

TEST(KernelRulesTest, PixelTable) {
  for (const PixelCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.expected.size());
    BlendScene scene;
    scene.Fill(c.dst);
    // A 4-pixel image cut to n columns by the strip: the row's odd last pixel.
    scene.strip.right = 10 + n;
    // The row lands at column 10 of screen row 20, which leaves untouched pixels on all four sides
    // to check.
    scene.Show(MakeImage(4, 1, c.alpha ? ImageFormatPngAlpha : ImageFormatPng, c.src), 10, 20);
    scene.object->opacity = c.opacity;
    if (!c.canvas.empty()) {
      Image* canvas = scene.Canvas(0);
      // The canvas is addressed by screen position, not by image position, so its values go to the
      // very pixels the image covers. A short list repeats.
      for (int i = 0; i < n; ++i) canvas->rowTable[20][10 + i] = c.canvas[i % c.canvas.size()];
    }
    // The reference code and the fastest level of this machine must both give the hand-worked
    // values; SIMD code agreeing with a wrong reference would not pass.
    for (BlendLevel level : {BlendLevel::Scalar, BestBlendLevel()}) {
      // Kernels blend into the frame, so without a refill the second level would draw over the
      // first one's result.
      scene.Fill(c.dst);
      SetBlendLevel(level);
      EXPECT_EQ(c.kernel(scene.object, scene.canvas, &scene.strip), 1);
      for (int i = 0; i < n; ++i) EXPECT_EQ(scene.At(10 + i, 20), c.expected[i]) << "pixel " << i;
      // No write may spill over the row. With at most three expected pixels, column 10 + n still
      // lies inside the 4-pixel image, so only the strip's exclusive right edge protects it from a
      // pair or register store that is too wide.
      EXPECT_EQ(scene.At(9, 20), c.dst);
      EXPECT_EQ(scene.At(10 + n, 20), c.dst);
      EXPECT_EQ(scene.At(10, 19), c.dst);
      EXPECT_EQ(scene.At(10, 21), c.dst);
    }
  }
  // The level is a global setting that outlives the test, so it is put back for whatever runs next
  // in this process.
  SetBlendLevel(BestBlendLevel());
}

}  // namespace
}  // namespace orv
