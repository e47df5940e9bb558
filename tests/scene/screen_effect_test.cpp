// Screen filter effects on effect nodes, drawn by the frame passes over what
// lies below them.
#include <gtest/gtest.h>

#include "compositor/screen_filters.h"
#include "core/variable_store.h"
#include "scene/change_cores.h"
#include "scene/effect_fixture.h"
#include "scene/effects/effect_cores.h"
#include "scene/node_path.h"
#include "scene/scene_root.h"

namespace orv::test {
namespace {

class ScreenEffectTest : public EffectFrameTest {
 protected:
  void TearDown() override {
    // Lens settings live in the variable store, not in the nodes, so they are cleared here to keep
    // one test's curvature from shaping the next test's lens.
    DeleteVariables("$SYSTEM_effect_lens");
    EffectFrameTest::TearDown();
  }
  // An effect node at x, y over w x h, shown as a batch of commands is.
  SceneNode* EffectNode(const char* path, const char* x, const char* y, const char* w, const char* h,
                        const char* effect) {
    // The node is created before the lock is taken, then looked up and shown under it. A refused
    // creation returns null, which the tests use as their sign of failure.
    if (!CreateEffectNode(path, kFrameOwner, "", "", 10, x, y, w, h, effect)) return nullptr;
    SceneLockGuard lock;
    SceneNode* node = FindNodeByPath(FindFirstTopNode(kFrameOwner), path);
    if (node) node->shown = 1;
    return node;
  }
  void Repaint(SceneNode* node, uint32_t colour) {
    Image* image = node->sprite->image;
    for (int y = 0; y < image->rows; ++y)
      for (int x = 0; x < image->stride; ++x) image->rowTable[y][x] = colour | 0xFF000000u;
    // Writing pixels straight into the image tells the frame passes nothing, so the screen has to
    // be marked dirty for the new colour to be drawn.
    MarkWholeScreenDirty();
  }
};

TEST_F(ScreenEffectTest, MonochromeTurnsWhatIsBelowGrey) {
  MakeImageNode("bg", 0, 0, 1024, 576, 0xFF0000)->shown = 1;
  SceneNode* fx = EffectNode("fx", "100", "100", "50", "40", "Monochrome");
  ASSERT_NE(fx, nullptr);
  EXPECT_TRUE(fx->effectName.empty()) << "made again by its command text, not saved";
  MarkWholeScreenDirty();
  Turn();
  // Pure red becomes 0x4C, or 76, which is about 0.299 * 255. The node covers columns 100 to 149
  // and rows 100 to 139, so (149, 139) is its last pixel and the next three probes lie just
  // outside.
  EXPECT_EQ(Pixel(100, 100), 0x4C4C4Cu);
  EXPECT_EQ(Pixel(149, 139), 0x4C4C4Cu);
  EXPECT_EQ(Pixel(99, 100), 0xFF0000u);
  EXPECT_EQ(Pixel(100, 140), 0xFF0000u);
  EXPECT_EQ(Pixel(160, 100), 0xFF0000u);

  // Outside the dirty rectangle the surface is left as it is.
  uint32_t& marker = fx->sprite->image->rowTable[0][0];
  // This surface pixel lies at (100, 100) on the screen. The pixel routine is called directly, so
  // no frame pass alters the dirty rectangle or the picture between the two calls.
  marker = 0xFF123456u;
  {
    SceneLockGuard lock;
    SetDirtyRect({600, 300, 700, 400});
    fx->pixelRoutine(*fx);
    EXPECT_EQ(marker, 0xFF123456u);
    SetDirtyRect({100, 100, 101, 101});
    fx->pixelRoutine(*fx);
    // The routine reads the frame, which still holds 0x4C4C4C, and not the marker in its own
    // surface. Greying a grey is not exact: 0x4C comes out as 0x4A.
    EXPECT_EQ(marker, 0xFF4A4A4Au) << "the grey of the grey the last frame left there";
  }
}

TEST_F(ScreenEffectTest, EffectsThatNeedASpriteMakeNoNode) {
  for (const char* effect : {"Mosaic", "Ripple", "LowWave", "HardSplit", "TurnOver", "Unknown"}) {
    EXPECT_EQ(CreateEffectNode("fx", kFrameOwner, "", "", 10, "0", "0", "50", "50", effect), 0) << effect;
    // The lock lasts for one pass of the loop, so it is free again before the next creation.
    SceneLockGuard lock;
    EXPECT_EQ(FindNodeByPath(FindFirstTopNode(kFrameOwner), "fx"), nullptr) << effect;
  }
  // The bad value is the width alone. 4096 is the largest side accepted; the long number does not
  // fit 32 bits, and text that is no number is refused like a zero.
  for (const char* side : {"0", "-5", "4097", "99999999999", "abc"})
    EXPECT_EQ(CreateEffectNode("fx", kFrameOwner, "", "", 10, "0", "0", side, "50", "Sepia"), 0) << side;
  EXPECT_EQ(CreateEffectNode("fx", kFrameOwner, "", "", 10, "0", "0", "4096", "1", "Sepia"), 1);
}

TEST_F(ScreenEffectTest, PassiveFreezesAPlainNode) {
  SceneNode* bg = MakeImageNode("bg", 0, 0, 1024, 576, 0xFF0000);
  bg->shown = 1;
  SceneNode* fx = EffectNode("fx", "0", "0", "200", "200", "Plain");
  ASSERT_NE(fx, nullptr);
  // Unlike Monochrome, Plain is recorded in the node's effect name.
  EXPECT_EQ(fx->effectName, "Plain");
  Turn();
  EXPECT_EQ(Pixel(50, 50), 0xFF0000u);
  Repaint(bg, 0x00FF00);
  Turn();
  EXPECT_EQ(Pixel(50, 50), 0x00FF00u) << "capturing every frame";
  EXPECT_EQ(RequestNodes("fx", kFrameOwner, "Passive"), 1);
  // The background turns blue only after the freeze. Two turns make sure that no later frame
  // refreshes the surface, and the blue at (300, 300), outside the node, proves that the screen
  // was redrawn.
  Repaint(bg, 0x0000FF);
  Turn();
  Turn();
  EXPECT_EQ(Pixel(50, 50), 0x00FF00u) << "frozen";
  EXPECT_EQ(Pixel(300, 300), 0x0000FFu);
  EXPECT_EQ(fx->sprite->image->format, 0x16);
  // Without an effect the verb still succeeds.
  EXPECT_EQ(RequestNodes("bg", kFrameOwner, "Passive"), 1);
}

TEST_F(ScreenEffectTest, LensIsSquareAndMatchesItsTables) {
  EXPECT_EQ(EffectNode("lens", "0", "0", "200", "100", "Lens"), nullptr);
  SceneNode* bg = PatternNode("bg", 0, 0, 1024, 576);
  // The background fills the screen from (0, 0), so its image serves as the picture the lens sees,
  // laid out row after row as LensFrameArea is given it.
  std::vector<uint32_t> below(size_t(kFrameWidth) * kFrameHeight);
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x) below[size_t(y) * kFrameWidth + x] = bg->sprite->image->rowTable[y][x];
  SceneNode* lens = EffectNode("lens", "300", "200", "200", "200", "Lens");
  ASSERT_NE(lens, nullptr);
  EXPECT_EQ(lens->effectName, "Lens");
  MarkWholeScreenDirty();
  Turn();
  // Cuts the lens's 200 x 200 square out of the shown picture and drops the alpha, so that it can
  // be compared with the model.
  auto picture = [&] {
    const std::vector<uint32_t> shown = capture_.Picture();
    std::vector<uint32_t> out;
    for (int y = 200; y < 400; ++y)
      for (int x = 300; x < 500; ++x) out.push_back(shown[size_t(y) * kFrameWidth + x] & 0xFFFFFF);
    return out;
  };
  // The model: the lens tables of curvature 1.0 over the picture below.
  LensTables tables;
  ASSERT_TRUE(BuildLensTables(tables, 200, 1.0, 1.0));
  Image* model = CreateBlankImage(200, 200, 0, 0);
  LensFrameArea(tables, below.data(), *model, 300, 200, {300, 200, 500, 399});
  std::vector<uint32_t> expected;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) expected.push_back(model->rowTable[y][x] & 0xFFFFFF);
  ReleaseImage(&model);
  // Taken while no curvature variable is set; it is also the yardstick for the values below.
  const std::vector<uint32_t> missing = picture();
  EXPECT_EQ(missing, expected);

  // A curvature under 1000 (1.0) is 1.0; a larger one changes the lens.
  for (auto [value, same] : {std::pair{500.0, true}, {1000.0, true}, {2000.0, false}}) {
    ASSERT_TRUE(SetVariableNumber("$SYSTEM_effect_lens_curvature", value));
    // The lens is made anew after each change of the variable, so the pointer from the round
    // before is replaced. 500 would be 0.5 and is raised to 1.0, while 2000 gives 2.0 and another
    // picture.
    lens = EffectNode("lens", "300", "200", "200", "200", "Lens");
    ASSERT_NE(lens, nullptr);
    MarkWholeScreenDirty();
    Turn();
    EXPECT_EQ(picture() == missing, same) << value;
  }
}

TEST_F(ScreenEffectTest, LensesOverTheScreenCorners) {
  PatternNode("bg", 0, 0, 1024, 576);
  // Each lens hangs over the screen's edge: 150 x 150 pixels of the first are visible, 124 x 126
  // of the second and 566 x 76 of the third. No pixel is compared; the test only asks that both
  // turns complete.
  ASSERT_NE(EffectNode("a", "-150", "-150", "300", "300", "Lens"), nullptr);
  ASSERT_NE(EffectNode("b", "900", "450", "300", "300", "Lens"), nullptr);
  ASSERT_NE(EffectNode("c", "-10", "500", "576", "576", "Lens"), nullptr);
  MarkWholeScreenDirty();
  Turn();
  Turn();
}

}  // namespace
}  // namespace orv::test
