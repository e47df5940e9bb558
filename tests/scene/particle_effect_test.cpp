// Rain, LookupRain, FloatBubble and Drop with a fixed generator.
#include <gtest/gtest.h>

#include "compositor/effect_tables.h"
#include "compositor/image_loader.h"
#include "compositor/image_object.h"
#include "core/point_raster.h"
#include "core/settings.h"
#include "core/variable_store.h"
#include "platform/byte_reader.h"
#include "platform/random.h"
#include "scene/effect_fixture.h"
#include "scene/effects/effect_cores.h"
#include "scene/node_path.h"
#include "scene/scene_root.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace orv::test {
namespace {

class ParticleEffectTest : public EffectFrameTest {
 protected:
  // The generator gives the same draw on every call, so all particles of an effect come out alike
  // and one can be checked for the rest. The result is null when the effect refuses the area.
  SceneNode* Area(const char* effect, const char* w, const char* h, uint32_t draw) {
    return EffectArea(effect, w, h, [draw] { return draw; });
  }
  // Count and speeds as Rain saves them.
  static std::vector<int32_t> Saved(const SceneNode* node) {
    ByteWriter out;
    // The effect keeps its state to itself, so the values are read through its save routine, as
    // 32-bit numbers until fewer than four bytes remain.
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
    // Cleared before each case, so that a negative entry really means a missing variable and not
    // the value of the case before.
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
    // One count and 128 speeds: the whole speed table is saved, even when the count is only 50.
    ASSERT_EQ(saved.size(), 129u) << c.what;
    EXPECT_EQ(saved[0], c.count) << c.what;
    // At speed 40 the draw 3 gives 16, while 5 and 11 both end at 1. A speed of 1e12 stops at the
    // largest 32-bit value instead of wrapping. The first and last entries agree because the draws
    // are equal.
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
    // The ramp is not shifted by the two rows above the surface: row 0 shows entry 0, where
    // skipping the hidden part would show entry 2.
    ASSERT_EQ(surface.rowTable[row][1], rainRampTable[row]) << row;
    ASSERT_EQ(surface.rowTable[row][0], 0u) << row;
  }
  EXPECT_EQ(node->effectName, "Rain");
  for (int i = 0; i < 10; ++i) Turn();
}

TEST_F(ParticleEffectTest, RainOnFlatAndTallAreasAndItsRefusals) {
  // With one or two rows a streak has almost no path, so making and moving it must cope with the
  // shortest lists.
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
  // A width of 0 gives no area to draw on, so no node comes back.
  EXPECT_EQ(Area("Rain", "0", "10", 1), nullptr);
  // Saved counts above 128 fail.
  SceneNode* node = Area("Rain", "10", "10", 1);
  ByteWriter bad;
  // One above the limit, followed by a full set of 128 speeds, so the count is the only thing
  // wrong with the data.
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
  // The bounds start inverted, so the first white pixel sets all four.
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
  // The box around the white pixels is 4 x 16, which is 64, exactly the number counted. The streak
  // is therefore a solid block and there is only one.
  EXPECT_EQ(white, 64);
  EXPECT_EQ(right - left + 1, 4);
  EXPECT_EQ(bottom - top + 1, 16);
  Turn();
  Turn();
  Turn();
}

TEST_F(ParticleEffectTest, FloatBubbleNeedsItsParticlePicture) {
  SceneNode* pic = PatternNode("pic", 0, 0, 16, 16);
  // No game folder with data/particle.png is set up in this test, and the attach is refused.
  EXPECT_EQ(Attach(pic, "FloatBubble", 0, 0, 0), 0);
}

TEST_F(ParticleEffectTest, FloatBubbleHoldsTheBlurredParticleAndShowsNothing) {
  TempDir game;
  game.Write("data/particle.png", MakePng(24, 20, 6, 8, false, [](int x, int y, int c) {
               return c == 3 ? unsigned(x * 10 + y * 3) : unsigned((x * 37 + y * 91 + c * 60) & 255);
             }));
  const std::string base = GetBasePath();
  // The picture is looked up below the base path, so this must come before both the model and the
  // effect load it.
  ASSERT_EQ(SetBasePath(game.path() + "/"), 1);
  Image* model = LoadImageByName("data/particle.png");
  ASSERT_NE(model, nullptr);
  // Builds the expected picture by hand: the same file, blurred eight times in place.
  for (int i = 0; i < 8; ++i) BoxBlur3x3(model->pixels, model->stride, model->rows);

  MakeImageNode("bg", 0, 0, 100, 100, 0x204060)->shown = 1;
  SceneNode* pic = PatternNode("pic", 30, 40, 16, 16);
  pic->priority = 1;
  // A weak pointer does not keep the old sprite alive, so it can show that attaching released it.
  std::weak_ptr<ImageObject> old = pic->sprite;
  ASSERT_EQ(Attach(pic, "FloatBubble", 0, 0, 0), 1);
  SetBasePath(base);
  EXPECT_TRUE(old.expired()) << "the replaced sprite is released";
  ASSERT_TRUE(pic->sprite && pic->sprite->image);
  EXPECT_TRUE(PixelsOf(pic->sprite->image) == PixelsOf(model)) << "blurred eight times";
  ReleaseImage(&model);
  EXPECT_EQ(pic->sprite->x, 30);
  EXPECT_EQ(pic->sprite->y, 40);
  // The sprite points into the node's own clip area, so that area has to live as long as the
  // sprite does.
  EXPECT_EQ(pic->sprite->clip, &pic->clipArea.get()->box32);
  EXPECT_EQ(pic->effectName, "FloatBubble");
  MarkWholeScreenDirty();
  Turn();
  // The 24 x 20 picture would cover x 30 to 53 and y 40 to 59. The samples reach beyond it on
  // every side and must all show the background.
  for (int y = 30; y < 70; y += 3)
    for (int x = 20; x < 60; x += 3) ASSERT_EQ(Pixel(x, y), 0x204060u) << "nothing drawn at " << x << "," << y;
  // It keeps updating, also while hidden by opacity 0.
  pic->sprite->opacity = 0;
  Turn();
  pic->sprite->opacity = 255;
  Turn();
  EXPECT_TRUE(pic->effectUpdateSlot);
  {
    SceneLockGuard lock;
    // Ending the effect clears its state, the pixel routine and the update slot together, so no
    // later turn can call into an effect that has gone.
    EndLayerEffect(*pic);
  }
  EXPECT_FALSE(pic->effectState);
  EXPECT_EQ(pic->pixelRoutine, nullptr);
  EXPECT_EQ(pic->effectUpdateSlot, nullptr);
}

// Count, swing and rotation steps as Drop saves them.
struct SavedDrop {
  int32_t count = 0, swing = 0;
  std::vector<int32_t> speeds, progress, rotations;
  std::string name;
};
SavedDrop SavedDropOf(const SceneNode* node) {
  ByteWriter out;
  SaveLayerEffectState("Drop")(*node, out);
  ByteReader in(out.bytes().data(), out.size());
  SavedDrop s;
  // The reads must keep the order of the save routine: count, swing, 256 speeds, 256 progress
  // values, three rotations for each of 256 drops, then a name ended by a zero byte.
  s.count = in.I32();
  s.swing = in.I32();
  for (int i = 0; i < 256; ++i) s.speeds.push_back(in.I32());
  for (int i = 0; i < 256; ++i) s.progress.push_back(in.I32());
  for (int i = 0; i < 768; ++i) s.rotations.push_back(in.I32());
  const std::string_view rest = in.View(in.remaining());
  s.name = std::string(rest.substr(0, rest.find('\0')));
  return s;
}

TEST_F(ParticleEffectTest, DropTakesItsTuningFromTheVariables) {
  struct Case {
    double density;
    int32_t count;
  };
  // A density of -1 leaves the variable unset. Values outside the range, 300 and -5, fall back to
  // 256 and are not cut to the nearest limit, while 0 is valid and gives no drops.
  for (Case c : {Case{-1, 256}, {300, 256}, {-5, 256}, {100, 100}, {0, 0}, {255, 255}}) {
    DeleteVariables("$SYSTEM_effect_drop");
    if (c.density != -1) {
      ASSERT_TRUE(SetVariableNumber("$SYSTEM_effect_drop_dencity", c.density));
    }
    ASSERT_TRUE(SetVariableNumber("$SYSTEM_effect_drop_swing", 40));
    ASSERT_TRUE(SetVariableNumber("$SYSTEM_effect_drop_rotate_x", 3));
    ASSERT_TRUE(SetVariableNumber("$SYSTEM_effect_drop_speed", 2));
    SceneNode* node = Area("Drop", "200", "100", 1);  // class 1, speed column 1
    ASSERT_NE(node, nullptr) << c.density;
    const SavedDrop s = SavedDropOf(node);
    EXPECT_EQ(s.count, c.count) << c.density;
    EXPECT_EQ(s.swing, 40);
    EXPECT_EQ(s.speeds[0], 2 + 1) << "class 1, column 1: 2 + trunc(0.5 x 2)";
    // Three values per drop. Only the x rotation is tuned, so the first three drops get 1, 2 and 3
    // there and 0 for the other two axes.
    EXPECT_EQ((std::vector<int32_t>(s.rotations.begin(), s.rotations.begin() + 9)),
              (std::vector<int32_t>{1, 0, 0, 2, 0, 0, 3, 0, 0}));
    for (int i = 0; i < 4; ++i) Turn();
  }
  // The variables outlive the node, so they are removed to give later tests the defaults.
  DeleteVariables("$SYSTEM_effect_drop");
}

TEST_F(ParticleEffectTest, DropsOnFlatAndTallAreas) {
  for (const char* h : {"1", "2"}) {
    ASSERT_NE(Area("Drop", "100", h, 9), nullptr) << h;
    for (int i = 0; i < 4; ++i) Turn();
  }
  ASSERT_TRUE(SetVariableNumber("$SYSTEM_effect_drop_swing", 30));
  // A long fall with swing set, run for 30 turns, to go with the nearly flat areas above.
  ASSERT_NE(Area("Drop", "64", "4096", 11), nullptr);
  for (int i = 0; i < 30; ++i) Turn();
  DeleteVariables("$SYSTEM_effect_drop");
}

TEST_F(ParticleEffectTest, DropStatesRoundTripAndBadOnesFail) {
  SceneNode* node = Area("Drop", "100", "100", 3);
  ASSERT_NE(node, nullptr);
  for (int i = 0; i < 6; ++i) Turn();
  ByteWriter out;
  SaveLayerEffectState("Drop")(*node, out);
  const SavedDrop before = SavedDropOf(node);
  // The turns must have moved the drops, otherwise the round trip would compare nothing but
  // starting values.
  EXPECT_GT(before.progress[0], 0);
  {
    ByteReader in(out.bytes().data(), out.size());
    ASSERT_TRUE(LoadLayerEffectState("Drop")(*node, in));
    // Loading must use up the data exactly, the name and its end included.
    EXPECT_EQ(in.pos(), out.size());
  }
  const SavedDrop after = SavedDropOf(node);
  EXPECT_EQ(after.count, before.count);
  EXPECT_EQ(after.speeds, before.speeds);
  EXPECT_EQ(after.progress, before.progress);
  EXPECT_EQ(after.rotations, before.rotations);

  std::vector<uint8_t> tooMany = out.bytes();
  // The count is stored low byte first, so 1 and 1 give 1 + 256 = 257, one more than the 256 drops
  // there is room for.
  tooMany[0] = 1;
  tooMany[1] = 1;  // 257
  std::vector<uint8_t> noZero = out.bytes();
  // Cuts off the end of the name and puts a letter there, so the data runs out before a closing
  // zero.
  noZero.resize(noZero.size() - 4);
  noZero.push_back('a');
  std::vector<uint8_t> longName = out.bytes();
  longName.resize(longName.size() - 4);
  // This name does have its closing zero but is 260 characters longer than before, so its length
  // is the reason to refuse it.
  longName.insert(longName.end(), 260, 'n');
  longName.insert(longName.end(), 4, 0);
  for (const std::vector<uint8_t>* bad : {&tooMany, &noZero, &longName}) {
    ByteReader in(bad->data(), bad->size());
    EXPECT_FALSE(LoadLayerEffectState("Drop")(*node, in));
  }
}


}  // namespace
}  // namespace orv::test
