// The layer-effect framework (names, attaching, progress, ends) and the image
// distortions, frame by frame with a fake clock.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "compositor/distortion_pixels.h"
#include "scene/effects/layer_effect.h"
#include "scene/effect_fixture.h"
#include "scene/node_request.h"

namespace orv::test {
namespace {

TEST(LayerEffectNames, EveryNameIsFoundAndOnlyWithAProperEnd) {
  for (int i = 0; i < kLayerEffectCount; ++i) {
    const std::string name = kLayerEffectNames[i];
    EXPECT_EQ(LayerEffectIndex(name), i) << name;
    EXPECT_EQ(LayerEffectIndex(name + " rest"), i) << name;
  }
  EXPECT_STREQ(kLayerEffectNames[LayerEffectIndex("Split ")], "Split");
  EXPECT_STREQ(kLayerEffectNames[LayerEffectIndex("Split\t")], "Split");
  for (const char* other : {"Splits", "split", "", "Split\n", "Mosaik", "TurnOverX"})
    EXPECT_EQ(LayerEffectIndex(other), -1) << other;
}

using LayerEffectTest = EffectFrameTest;

TEST_F(LayerEffectTest, AnUnknownNameLeavesTheCurrentEffect) {
  SceneNode* node = PatternNode("pic", 0, 0, 64, 64);
  ASSERT_EQ(Attach(node, "Mosaic", 1000, 1000, 0), 1);
  const void* state = node->effectState.get();
  for (const char* name : {"Splits", "split", ""}) {
    EXPECT_EQ(Attach(node, name, 1000, 1000, 0), 0) << name;
    EXPECT_EQ(node->effectState.get(), state);
    EXPECT_EQ(node->effectName, "Mosaic");
  }
}

TEST_F(LayerEffectTest, AttachingEndsTheOldEffectEvenWhenTheNewOneFails) {
  SceneNode* node = PatternNode("pic", 0, 0, 64, 64);
  Image* own = node->sprite->image;
  const std::vector<uint32_t> before = PixelsOf(own);
  ASSERT_EQ(Attach(node, "Mosaic", 1000, 1000, 500), 1);
  EXPECT_NE(node->sprite->image, own);
  // DrawEffect gives no area: a filter fails, after the mosaic was ended.
  EXPECT_EQ(Attach(node, "Monochrome", 0, 0, 0), 0);
  EXPECT_FALSE(node->effectState);
  EXPECT_TRUE(node->effectName.empty());
  EXPECT_EQ(node->effectUpdateSlot, nullptr);
  EXPECT_EQ(node->sprite->image, own);
  EXPECT_EQ(node->sprite->ownsImage, 1);
  EXPECT_EQ(PixelsOf(own), before);
  // Numbers outside 0..1000 fail too.
  EXPECT_EQ(Attach(node, "Mosaic", 1000, 1001, 0), 0);
  EXPECT_EQ(Attach(node, "LowWave", 1000, 0, -1), 0);
  EXPECT_FALSE(node->effectState);
}

TEST_F(LayerEffectTest, ProgressFollowsTheClockAndThePlaySpeed) {
  SceneNode* node = PatternNode("pic", 0, 0, 64, 64);
  ASSERT_EQ(Attach(node, "Mosaic", 1000, 1000, 0), 1);
  ASSERT_NE(Animation(node), nullptr);
  EXPECT_EQ(Animation(node)->steps, 60);
  EXPECT_EQ(Animation(node)->progress, 0u);
  Turn();
  EXPECT_EQ(Animation(node)->progress, 1u << 16);
  SetPlaySpeed(5);  // twice as fast
  Turn();
  EXPECT_EQ(Animation(node)->progress, 3u << 16);
}

// A pass that takes long (here 9 ms of the frame's 25) must not count its own
// time again in every frame: effects count from frame start to frame start,
// like the node actions.
FakeClock* g_slowPassClock = nullptr;

TEST_F(LayerEffectTest, ASlowUpdatePassDoesNotSpeedTheEffectUp) {
  SceneNode* node = PatternNode("pic", 0, 0, 64, 64);
  ASSERT_EQ(Attach(node, "Mosaic", 100000, 1000, 0), 1);
  const uint64_t madeUs = node->lastUpdateUs;
  g_slowPassClock = clock_.get();
  GetSceneFrameHooks().advanceWaitIcon = [](int) { g_slowPassClock->AdvanceUs(9000); };
  for (int i = 0; i < 8; ++i) Turn();
  GetSceneFrameHooks().advanceWaitIcon = nullptr;
  const uint64_t lastFrameUs = NowUs() - 9000;
  ASSERT_GT(lastFrameUs, madeUs + 8 * 16000);
  // One step per 16 ms from the node's making to the last frame's start.
  const double expected = double(lastFrameUs - madeUs) / 16000.0;
  const double steps = double(Animation(node)->progress) / 65536.0;
  EXPECT_NEAR(steps, expected, 0.01) << "frames 25 ms apart, each pass 9 ms long";
}

TEST_F(LayerEffectTest, DurationZeroIsOneStepAndNothingLeftToUpdateParks) {
  SceneNode* node = PatternNode("pic", 0, 0, 64, 64);
  ASSERT_EQ(Attach(node, "Mosaic", 0, 1000, 400), 1);
  EXPECT_EQ(Animation(node)->steps, 1);
  EXPECT_NE(node->effectUpdateSlot, nullptr);
  Turn();  // the one step
  EXPECT_NE(node->effectUpdateSlot, nullptr);
  Turn();
  // The end at 400 keeps the blocks; the update is parked.
  EXPECT_EQ(node->effectUpdateSlot, nullptr);
  EXPECT_TRUE(node->effectState);
  // An update that keeps waiting (-6) stays installed.
  SceneNode* ripple = PatternNode("ripple", 100, 0, 32, 32);
  ASSERT_EQ(Attach(ripple, "Ripple", 10000, 1000, 1000), 1);
  for (int i = 0; i < 3; ++i) {
    Turn();
    EXPECT_NE(ripple->effectUpdateSlot, nullptr);
  }
  // An effect with nothing to animate parks at once.
  SceneNode* spiral = PatternNode("spiral", 200, 0, 32, 32);
  ASSERT_EQ(Attach(spiral, "Spiral", 1000, 0, 1000), 1);
  EXPECT_EQ(spiral->effectUpdateSlot, nullptr);
  EXPECT_EQ(spiral->effectName, "Spiral");
}

TEST_F(LayerEffectTest, DeletingNodesReleasesTheirEffects) {
  for (const char* effect : {"Mosaic", "LowWave", "Ripple", "Spiral"}) {
    SceneNode* node = PatternNode("pic", 0, 0, 100, 50);
    ASSERT_EQ(Attach(node, effect, 1000, 1000, 200), 1) << effect;
    Turn();
    EXPECT_EQ(DeleteNodesByPath(kFrameOwner, "pic"), 1);
    Turn();
  }
}

// The mean of a size x size block of the pattern, channel by channel.
uint32_t PatternBlockMean(int bx, int by, int size) {
  uint64_t sum[4] = {};
  for (int y = by * size; y < (by + 1) * size; ++y)
    for (int x = bx * size; x < (bx + 1) * size; ++x)
      for (int k = 0; k < 4; ++k) sum[k] += PatternPixel(x, y) >> (8 * k) & 0xFF;
  uint32_t mean = 0;
  for (int k = 0; k < 4; ++k) mean |= uint32_t(sum[k] / (uint64_t(size) * size)) << (8 * k);
  return mean;
}

TEST_F(LayerEffectTest, MosaicFromFullToNoneStartsWith48PixelBlocksAndGivesTheSourceBack) {
  SceneNode* node = PatternNode("pic", 0, 0, 640, 480);
  Image* own = node->sprite->image;
  const std::vector<uint32_t> before = PixelsOf(own);
  ASSERT_EQ(Attach(node, "Mosaic", 0, 1000, 0), 1);
  const Image* out = node->sprite->image;
  ASSERT_NE(out, own);
  for (auto [x, y] : {std::pair{0, 0}, {47, 47}, {48, 0}, {95, 47}, {623, 479 - 47}}) {
    EXPECT_EQ(out->rowTable[y][x], PatternBlockMean(x / 48, y / 48, 48)) << x << "," << y;
  }
  // 13 whole blocks across: the columns right of them keep the picture.
  EXPECT_EQ(out->rowTable[10][630], PatternPixel(630, 10));
  Turn();
  Turn();
  EXPECT_EQ(node->sprite->image, own);
  EXPECT_EQ(node->sprite->ownsImage, 1);
  EXPECT_EQ(PixelsOf(own), before);
  EXPECT_FALSE(node->effectState);
}

TEST_F(LayerEffectTest, MosaicEndingAtHalfKeepsItsBlocks) {
  SceneNode* node = PatternNode("pic", 0, 0, 640, 480);
  Image* own = node->sprite->image;
  ASSERT_EQ(Attach(node, "Mosaic", 0, 1000, 500), 1);
  Turn();
  Turn();
  EXPECT_NE(node->sprite->image, own);
  EXPECT_EQ(node->sprite->image->rowTable[40][40], PatternBlockMean(0, 0, 48));
  EXPECT_EQ(node->effectName, "Mosaic");
  {
    SceneLockGuard lock;
    EndLayerEffect(*node);
  }
  EXPECT_EQ(node->sprite->image, own);
}

TEST_F(LayerEffectTest, MosaicFromNoBlocksStillAnimates) {
  SceneNode* node = PatternNode("pic", 0, 0, 100, 100);
  ASSERT_EQ(Attach(node, "Mosaic", 160, 0, 1000), 1);  // block sizes 0 .. 10
  const Image* out = node->sprite->image;
  EXPECT_EQ(out->rowTable[0][1], PatternPixel(1, 0)) << "size 0 draws nothing";
  for (int i = 0; i < 6; ++i) Turn();
  EXPECT_EQ(out->rowTable[0][1], out->rowTable[0][0]) << "blocks by now";
  EXPECT_NE(out->rowTable[0][1], PatternPixel(1, 0));
}

// The shifted row limits of a wave against the straight ones.
struct Rows {
  std::vector<int> xMin, xMax;
};
Rows RowsOf(const SceneNode* node) {
  Rows rows;
  for (int r = 0; r < kScreenRows; ++r) {
    rows.xMin.push_back(node->sprite->geometry->edges[r].xMin);
    rows.xMax.push_back(node->sprite->geometry->edges[r].xMax);
  }
  return rows;
}

TEST_F(LayerEffectTest, WaveRowsMoveAsTheModelSays) {
  SceneNode* node = PatternNode("pic", 100, 100, 64, 32);
  const Rows straight = RowsOf(node);
  ASSERT_EQ(Attach(node, "LowWave", 1000, 1000, 1000), 1);
  // Amplitude (64 >> 1) x 1000 / 1000 = 32; LowWave: 64 phase units over 32
  // rows, so source row v has phase 2v; the first step uses the phases as made.
  auto check = [&](int phaseShift) {
    const Rows moved = RowsOf(node);
    for (int r = 0; r < kScreenRows; ++r) {
      int offset = 0;
      if (r >= 100 && r < 132) {
        const int v = r - 100;
        offset = int(std::trunc(effectSinTable[(2 * v + phaseShift) & 255] * 32.0f));
      }
      ASSERT_EQ(moved.xMin[r], straight.xMin[r] + offset) << "row " << r << " shift " << phaseShift;
      ASSERT_EQ(moved.xMax[r], straight.xMax[r] + offset) << "row " << r;
    }
  };
  check(0);
  for (int i = 0; i < 3; ++i) {
    Turn();  // up to 32 ms since the first step: the wave holds still
    check(0);
  }
  Turn();
  check(1);

  // An invisible sprite does not advance.
  node->sprite->opacity = 0;
  const uint64_t progress = Animation(node)->progress;
  Turn();
  Turn();
  EXPECT_EQ(Animation(node)->progress, progress);
}

TEST_F(LayerEffectTest, AWaveEndingAtZeroRestoresStraightRows) {
  SceneNode* node = PatternNode("pic", 100, 100, 64, 32);
  const Rows straight = RowsOf(node);
  ASSERT_EQ(Attach(node, "HighWave", 0, 1000, 0), 1);
  EXPECT_NE(RowsOf(node).xMin, straight.xMin);
  Turn();
  Turn();
  EXPECT_FALSE(node->effectState);
  EXPECT_EQ(RowsOf(node).xMin, straight.xMin);
  EXPECT_EQ(RowsOf(node).xMax, straight.xMax);
}

// The ripple of one output pixel, written out plainly.
uint32_t RippleModel(const Image& source, const SpriteGeometry& g, int i, int j, int phase, int amplitude) {
  const float m = float(int(std::trunc(g.originX)) - j), h = float(int(std::trunc(g.originY)) - i);
  const float distance = std::sqrt(m * m + h * h);
  const int angle = int(std::trunc(std::atan2(double(-h), double(m)) / std::numbers::pi * 128 + 256)) & 255;
  const int ring = int(256.0 / source.stride * 20);
  const float a = effectSinTable[int((distance - float(phase)) * float(ring)) & 255] * float(amplitude);
  const float col = std::trunc(effectCosTable[angle] * a + float(j));
  const float row = std::trunc(float(i) - a * effectSinTable[angle]);
  if (col < 0 || row < 0 || col >= float(source.stride) || row >= float(source.rows)) return 0;
  return source.rowTable[int(row)][int(col)];
}

TEST_F(LayerEffectTest, RippleMatchesTheModelAndReusesItsTables) {
  SceneNode* node = PatternNode("pic", 0, 0, 48, 40);
  Image* own = node->sprite->image;
  ASSERT_EQ(Attach(node, "Ripple", 10000, 1000, 1000), 1);  // 20 pixels
  const Image* out = node->sprite->image;
  auto check = [&](int phase) {
    for (int i = 0; i < 40; ++i)
      for (int j = 0; j < 48; ++j)
        ASSERT_EQ(out->rowTable[i][j], RippleModel(*own, *node->sprite->geometry, i, j, phase, 20))
            << i << "," << j << " phase " << phase;
  };
  check(1);
  Turn();
  check(1);  // under 32 ms: no step
  Turn();
  Turn();
  check(2);

  const void* state = node->effectState.get();
  ASSERT_EQ(Attach(node, "Ripple", 1000, 500, 0), 1);
  EXPECT_EQ(node->effectState.get(), state);
  EXPECT_EQ(node->sprite->image, out);
  EXPECT_EQ(Animation(node)->start, 10);
  EXPECT_EQ(Animation(node)->end, 0);
  // It ends at 0: the picture comes back.
  for (int i = 0; i < 400 && node->effectState; ++i) Turn();
  EXPECT_FALSE(node->effectState);
  EXPECT_EQ(node->sprite->image, own);
}

}  // namespace
}  // namespace orv::test
