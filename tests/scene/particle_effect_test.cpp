// Rain, LookupRain and FloatBubble with a fixed generator.
#include <gtest/gtest.h>

#include "compositor/effect_tables.h"
#include "compositor/image_object.h"
#include "core/variable_store.h"
#include "platform/byte_reader.h"
#include "platform/random.h"
#include "scene/effect_fixture.h"
#include "scene/effects/effect_cores.h"
#include "scene/node_path.h"
#include "scene/scene_root.h"

namespace orv::test {
namespace {

class ParticleEffectTest : public EffectFrameTest {
 protected:
  void TearDown() override {
    SetRandomSourceForTesting(nullptr);
    DeleteVariables("$SYSTEM_effect_rain");
    EffectFrameTest::TearDown();
  }
  SceneNode* Area(const char* effect, const char* w, const char* h, uint32_t draw) {
    SetRandomSourceForTesting([draw] { return draw; });
    if (!CreateEffectNode("fx", kFrameOwner, "", "", 10, "0", "0", w, h, effect)) return nullptr;
    SceneLockGuard lock;
    SceneNode* node = FindNodeByPath(FindFirstTopNode(kFrameOwner), "fx");
    if (node) node->shown = 1;
    return node;
  }
  // Count and speeds as Rain saves them.
  static std::vector<int32_t> Saved(const SceneNode* node) {
    ByteWriter out;
    SaveLayerEffectState("Rain")(*node, out);
    ByteReader in(out.bytes().data(), out.size());
    std::vector<int32_t> v;
    while (in.remaining() >= 4) v.push_back(in.I32());
    return v;
  }
};

TEST_F(ParticleEffectTest, RainCountAndSpeedsFromTheVariables) {
  struct Case {
    const char* what;
    double density, speed;  // < 0: missing
    uint32_t draw;
    int32_t count, firstSpeed;
  };
  const Case cases[] = {
      {"defaults", -1, -1, 3, 128, 152 - 24},
      {"density 50", 50, -1, 3, 50, 128},
      {"density above 127", 300, -1, 3, 128, 128},
      {"speed 40, entry 3", -1, 40, 3, 128, 16},
      {"speed 40, entry 5", -1, 40, 5, 128, 1},
      {"speed 40, entry 11", -1, 40, 11, 128, 1},
      {"speed beyond 32 bits", -1, 1e12, 0, 128, 2147483647},
  };
  for (const Case& c : cases) {
    DeleteVariables("$SYSTEM_effect_rain");
    if (c.density >= 0) {
      ASSERT_TRUE(SetVariableNumber("$SYSTEM_effect_rain_dencity", c.density));
    }
    if (c.speed >= 0) {
      ASSERT_TRUE(SetVariableNumber("$SYSTEM_effect_rain_speed", c.speed));
    }
    SceneNode* node = Area("Rain", "100", "50", c.draw);
    ASSERT_NE(node, nullptr) << c.what;
    const std::vector<int32_t> saved = Saved(node);
    ASSERT_EQ(saved.size(), 129u) << c.what;
    EXPECT_EQ(saved[0], c.count) << c.what;
    EXPECT_EQ(saved[1], c.firstSpeed) << c.what;
    EXPECT_EQ(saved[128], c.firstSpeed) << c.what;
  }
}

TEST_F(ParticleEffectTest, AStreakAboveTheSurfaceStartsWithTheRampAtTheTop) {
  // Every draw 1: streaks start at x 1, y -2 and lean right.
  SceneNode* node = Area("Rain", "100", "50", 1);
  ASSERT_NE(node, nullptr);
  const Image& surface = *node->sprite->image;
  EXPECT_TRUE(surface.format & ImageHasAlpha);
  for (int row = 0; row < 50; ++row) {
    ASSERT_EQ(surface.rowTable[row][1], rainRampTable[row]) << row;
    ASSERT_EQ(surface.rowTable[row][0], 0u) << row;
  }
  EXPECT_EQ(node->effectName, "Rain");
  for (int i = 0; i < 10; ++i) Turn();
}

TEST_F(ParticleEffectTest, RainOnFlatAndTallAreasAndItsRefusals) {
  for (const char* h : {"1", "2"}) {
    ASSERT_NE(Area("Rain", "100", h, 7), nullptr) << h;
    Turn();
    Turn();
    Turn();
  }
  // Paths longer than the list: the streaks reach its last point and stay.
  ASSERT_NE(Area("Rain", "8", "4096", 1000), nullptr);
  for (int i = 0; i < 100; ++i) Turn();
  // Not on a node that has a sprite; not without an area.
  SceneNode* pic = PatternNode("pic", 0, 0, 16, 16);
  EXPECT_EQ(Attach(pic, "Rain", 0, 0, 0, "", 16, 16), 0);
  EXPECT_EQ(Attach(pic, "LookupRain", 0, 0, 0, "", 16, 16), 0);
  EXPECT_EQ(Area("Rain", "0", "10", 1), nullptr);
  // Saved counts above 128 fail.
  SceneNode* node = Area("Rain", "10", "10", 1);
  ByteWriter bad;
  bad.I32(129);
  for (int i = 0; i < 128; ++i) bad.I32(5);
  ByteReader in(bad.bytes().data(), bad.size());
  EXPECT_FALSE(LoadLayerEffectState("Rain")(*node, in));
  ByteReader cut(bad.bytes().data(), 40);
  EXPECT_FALSE(LoadLayerEffectState("Rain")(*node, cut));
}

TEST_F(ParticleEffectTest, LookupRainCopiesOneWhiteStreak) {
  SceneNode* node = Area("LookupRain", "64", "64", 0);  // no turn
  ASSERT_NE(node, nullptr);
  const Image& surface = *node->sprite->image;
  int white = 0, left = 64, right = -1, top = 64, bottom = -1;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint32_t p = surface.rowTable[y][x];
      if (p == 0) continue;
      ASSERT_EQ(p, 0xFFFFFFFFu);
      ++white;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  EXPECT_EQ(white, 64);
  EXPECT_EQ(right - left + 1, 4);
  EXPECT_EQ(bottom - top + 1, 16);
  Turn();
  Turn();
  Turn();
}

TEST_F(ParticleEffectTest, FloatBubbleNeedsItsParticlePicture) {
  SceneNode* pic = PatternNode("pic", 0, 0, 16, 16);
  EXPECT_EQ(Attach(pic, "FloatBubble", 0, 0, 0), 0);
  EXPECT_EQ(Attach(pic, "Drop", 0, 0, 0, "", 16, 16), 0);
}

}  // namespace
}  // namespace orv::test
