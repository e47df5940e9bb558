// Rain, Drop and LookupRain frames against a model of their rules, both fed
// the same fixed sequence of random draws. The model rasterises paths and
// copies a drop with the compositor's own primitives (their tests live with
// them); what it states on its own is how the effects use them: the order of
// the draws, the paths' ends, when a step happens, how far progress goes,
// when a particle restarts and what is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "compositor/effect_tables.h"
#include "compositor/image_loader.h"
#include "compositor/image_object.h"
#include "compositor/special_blits.h"
#include "core/point_raster.h"
#include "core/variable_store.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "scene/effect_fixture.h"
#include "scene/effects/effect_cores.h"
#include "scene/node_path.h"
#include "scene/scene_root.h"
#include "support/image_fixtures.h"
#include "support/rain_model.h"
#include "support/temp_dir.h"

namespace orv::test {
namespace {

// Checks the particle effects by running a small re-implementation of each beside the real node
// and comparing whole surfaces pixel for pixel. Area makes the node from a seeded sequence of
// draws, and a model's constructor spends a second sequence with the same seed, so both must draw
// in the same order. FollowTurns then gives the model one Update for the attach and one after each
// Turn, with the same times. LookupRain needs no model object, because its one picture is expected
// to stay the same.
constexpr int kPoints = kModelPathPoints;

std::vector<RasterPoint> MarkedPath() { return MarkedModelPath(); }
bool Marked(const RasterPoint& p) { return MarkedModelPoint(p); }

// Progress in 16.16 points: the time since the node's previous update, in
// frame intervals, times the particle's speed.
uint64_t Advance(uint32_t sinceMs, uint32_t nowMs, int32_t speed) {
  const uint64_t interval = uint64_t(FrameIntervalMs());
  // The shift comes before the division to keep the fraction: half an interval at speed 3 gives
  // 32768 * 3, or 1.5 points. Equal times give 0.
  return (uint64_t(nowMs - sinceMs) << 16) / interval * uint64_t(speed);
}

struct RainModel {
  int32_t width, height, count;
  std::array<StreakModel, 128> streaks;
  uint32_t lastStep = 0;
  std::vector<uint32_t> pixels;
  bool held = false;  // a streak came to its list's last point

  RainModel(Draws r, int32_t w, int32_t h, int32_t density, const std::array<int32_t, 12>& speeds)
      : width(w), height(h), count(density), streaks(MakeModelStreaks(r, w, h, speeds)), pixels(size_t(w) * size_t(h)) {}
  // One update at now whose node was last updated at since.
  void Update(uint32_t since, uint32_t now) {
    // The gate measures from the node's previous update, not from now, and a skipped update adds
    // no progress. With turns 20 ms apart, a step at since 1000 is followed by one at 1060, as
    // 1040 is only 40 ms later, and that step advances by its own 20 ms alone.
    if (since - lastStep <= 41) return;
    lastStep = since;
    std::fill(pixels.begin(), pixels.end(), 0u);
    for (int i = 0; i < count; ++i) {
      StreakModel& s = streaks[size_t(i)];
      const RasterPoint p = s.path[std::min<size_t>(s.progress >> 16, kPoints - 1)];
      // A marked point here ends the whole step, not just this streak: the later ones are neither
      // drawn nor moved.
      if (Marked(p)) break;
      DrawModelStreak(pixels, width, height, p);
      s.progress += Advance(since, now, s.speed);
      if ((s.progress >> 16) >= kPoints) {
        // A path that fills its list has no mark to restart it, so progress is held on the last
        // point and the streak is drawn there from then on. If that point is marked, the check
        // below sends it back to the start instead.
        s.progress = uint64_t{kPoints - 1} << 16;
        held = true;
      }
      if (Marked(s.path[s.progress >> 16])) s.progress = 0;
    }
  }
};

struct DropModel {
  int32_t scale = 1000, speed = 0;
  std::array<int32_t, 3> turn{}, angle{};
  int32_t x = 0, y = 0, shownScale = 1000;  // a fresh object's
  // The constructor rasterises over the front of this list; Update takes the first marked point it
  // lands on as the end of the fall.
  std::vector<RasterPoint> path = MarkedPath();
  uint64_t progress = 0;
  int restarts = 0;
};

struct DropTuning {
  int32_t count, swing, speed;
  std::array<int32_t, 3> rotate;
};

struct DropsModel {
  int32_t width, height, count;
  std::vector<DropModel> drops = std::vector<DropModel>(256);
  uint32_t lastStep = 0;
  std::vector<uint32_t> pixels;
  // Borrowed: the caller must keep the image until the model is gone. The probe is the model's
  // own.
  Image* image;
  ImageObject* probe;

  DropsModel(Draws r, int32_t w, int32_t h, Image* dropImage, const DropTuning& t)
      : width(w), height(h), count(t.count), pixels(size_t(w) * size_t(h)), image(dropImage),
        probe(CreateImageObjectFromImage(dropImage)) {
    // The row goes with the size drawn below, the column is a draw of its own, and fractions are
    // cut off. A speed setting of 20 gives the rows 24 18 24, 18 12 18, 7 12 12 and 7 7 12.
    const int32_t speeds[4][3] = {{4 + t.speed, 3 + int32_t(0.75 * t.speed), 4 + t.speed},
                                  {3 + int32_t(0.75 * t.speed), 2 + int32_t(0.5 * t.speed), 3 + int32_t(0.75 * t.speed)},
                                  {1 + int32_t(0.3 * t.speed), 2 + int32_t(0.5 * t.speed), 2 + int32_t(0.5 * t.speed)},
                                  {1 + int32_t(0.3 * t.speed), 1 + int32_t(0.3 * t.speed), 2 + int32_t(0.5 * t.speed)}};
    for (int i = 0; i < 256; ++i) {
      DropModel& d = drops[size_t(i)];
      // The draws come in the order size, x, y, side, lean, speed. One more or one fewer would
      // shift everything after it.
      const uint32_t f = r() % 4;
      d.scale = std::array<int32_t, 4>{1000, 400, 800, 200}[f];
      // Turn steps cycle by index: a setting of 3 gives 1, 2, 3, 1 and so on. The test for 0 also
      // keeps the modulo from dividing by zero.
      for (int a = 0; a < 3; ++a) d.turn[size_t(a)] = t.rotate[size_t(a)] ? i % t.rotate[size_t(a)] + 1 : 0;
      const int32_t x = int32_t(r() % uint32_t(w));
      // Drops start up to half a height above the surface, 0 to -39 for 80 rows. With one row h /
      // 2 is 0, so no draw is made here and the lean and speed use earlier draws.
      const int32_t y = h / 2 ? -int32_t(r() % uint32_t(h / 2)) : 0;
      const bool odd = r() % 2;
      const int32_t lean = int32_t(r() % 128);
      const int32_t endX = odd ? x + lean : x - lean, endY = h + 2 * image->height;
      if (t.swing == 0) {
        RasterLine3D(d.path.data(), kPoints, x, y, 0, endX, endY, 0);
      } else {
        // For 80 rows and a 10 row image endY is 100, so the control points lie at y 25 and 75.
        // They push against the lean first and past it afterwards: from x 60 leaning 10 right with
        // swing 25 they are at 35 and 95; leaning left, the swap makes them 85 and 25.
        const int32_t middle = image->height + h / 2, quarter = endY / 4;
        int32_t c1 = std::min(x, endX) - t.swing, c2 = std::max(x, endX) + t.swing;
        if (!odd) std::swap(c1, c2);
        // One sample for each row of the fall, up to the list's size: from -30 to 100 that is 130
        // points. A 2500 row image over 100 rows puts endY at 5100, so the curve takes the whole
        // list.
        SampleCubicBezier(d.path.data(), kPoints, x, y, c1, middle - quarter, c2, middle + quarter, endX, endY,
                          std::min(endY - y, kPoints));
      }
      d.speed = speeds[f][r() % 3];
    }
  }
  ~DropsModel() { FreeImageObject(&probe); }

  void Update(uint32_t since, uint32_t now) {
    if (since - lastStep <= 41) return;
    lastStep = since;
    bool moved = false;
    for (int i = 0; i < count; ++i) {
      DropModel& d = drops[size_t(i)];
      const RasterPoint p = d.path[std::min<size_t>(d.progress >> 16, kPoints - 1)];
      // With the scale compared as well, a small drop whose first point is 0, 0 still counts as
      // changed. Angles turn only on a change, so a drop that stays on one point stops turning
      // too.
      if (p.x != d.x || p.y != d.y || d.scale != d.shownScale) {
        d.x = p.x;
        d.y = p.y;
        d.shownScale = d.scale;
        for (int a = 0; a < 3; ++a) d.angle[size_t(a)] += d.turn[size_t(a)];
        moved = true;
      }
      d.progress += Advance(since, now, d.speed);
      // The range test comes first so that the list is not read past its end. Unlike a rain
      // streak, a drop that runs off a full list starts again.
      if ((d.progress >> 16) >= kPoints || Marked(d.path[d.progress >> 16])) {
        d.progress = 0;
        ++d.restarts;
      }
    }
    // When nothing moved the previous picture stays; one change redraws all count drops, since the
    // surface is cleared first.
    if (!moved) return;
    std::fill(pixels.begin(), pixels.end(), 0u);
    for (int i = 0; i < count; ++i) {
      const DropModel& d = drops[size_t(i)];
      SpriteGeometry& g = *probe->geometry;
      // The one probe serves each drop in turn, so place, scale and angles are all set anew, and
      // the transform is worked out from them before the copy.
      probe->x = d.x;
      probe->y = d.y;
      g.scaleX = g.scaleY = d.shownScale;
      g.rotX = d.angle[0];
      g.rotY = d.angle[1];
      g.rotZ = d.angle[2];
      UpdateSpriteTransform(probe->geometry, nullptr, std::min(height, kScreenRows), d.x, d.y);
      CopySpansAffine(pixels.data(), width, height, probe);
    }
  }
};

class ParticleModelTest : public EffectFrameTest {
 protected:
  SceneNode* Area(const char* effect, int w, int h, Draws draws) {
    SceneNode* node = EffectArea(effect, std::to_string(w), std::to_string(h), draws);
    SetRandomSourceForTesting(nullptr);
    return node;
  }
  static std::vector<uint32_t> Surface(const SceneNode* node) {
    const Image& s = *node->sprite->image;
    std::vector<uint32_t> out;
    for (int y = 0; y < s.rows; ++y) out.insert(out.end(), s.rowTable[y], s.rowTable[y] + s.width);
    return out;
  }
  // Runs turns, each model update following the node's; stops at the first
  // frame that differs. Returns the number of frames that drew something.
  template <class Model>
  int FollowTurns(SceneNode* node, Model& model, int turns, const char* what) {
    const uint32_t interval = uint32_t(FrameIntervalMs());
    uint32_t since = NowMs(), drawn = 0;
    model.Update(since, since);  // the update made by the attach itself
    // The comparison runs before each turn and once after the last, so turns + 1 frames are
    // checked.
    for (int t = 0; t <= turns; ++t) {
      EXPECT_TRUE(Surface(node) == model.pixels) << what << ": frame differs after turn " << t;
      if (Surface(node) != model.pixels) return -1;
      drawn += std::count_if(model.pixels.begin(), model.pixels.end(), [](uint32_t p) { return p != 0; }) > 0;
      if (t == turns) break;
      Turn();
      model.Update(since, since + interval);
      since += interval;
    }
    return int(drawn);
  }
};

TEST_F(ParticleModelTest, RainFramesFollowTheModel) {
  struct Case {
    const char* what;
    int w, h;
    double density, speed;  // < 0: not set
    uint32_t seed;
  };
  const Case cases[] = {
      {"defaults", 60, 40, -1, -1, 1},
      {"50 streaks, slow", 80, 120, 50, 30, 2},
      {"one row", 40, 1, 20, -1, 3},
      {"tall and fast: past the list's end", 8, 4096, 3, 800, 9},
  };
  for (const Case& c : cases) {
    // The previous case's settings must go first, or a case that leaves one unset would inherit
    // it.
    DeleteVariables("$SYSTEM_effect_rain");
    const std::array<int32_t, 12> speeds = RainModelSpeeds(c.speed < 0 ? 152 : int32_t(c.speed));
    if (c.density >= 0) {
      ASSERT_TRUE(SetVariableNumber("$SYSTEM_effect_rain_dencity", c.density));
    }
    if (c.speed >= 0) {
      ASSERT_TRUE(SetVariableNumber("$SYSTEM_effect_rain_speed", c.speed));
    }
    SceneNode* node = Area("Rain", c.w, c.h, Draws{c.seed});
    ASSERT_NE(node, nullptr) << c.what;
    RainModel model(Draws{c.seed}, c.w, c.h, c.density < 0 ? 128 : int32_t(c.density), speeds);
    EXPECT_GT(FollowTurns(node, model, 40, c.what), 5) << c.what;
    EXPECT_EQ(model.held, c.h > kPoints) << c.what;
    EXPECT_EQ(DeleteNodesByPath(kFrameOwner, "fx"), 1);
  }
}

TEST_F(ParticleModelTest, DropFramesFollowTheModel) {
  TempDir dir;
  struct Case {
    const char* what;
    int w, h;
    DropTuning tuning;
    uint32_t seed;
    int imageW = 6, imageH = 10;
  };
  const Case cases[] = {
      {"straight, still", 120, 80, {30, 0, 0, {0, 0, 0}}, 4},
      {"swinging, spinning, fast", 120, 80, {40, 25, 20, {3, 2, 5}}, 5},
      {"one row", 64, 1, {40, 10, 0, {0, 0, 0}}, 6},
      // Paths longer than their 4000 points, straight and curved.
      {"8 x 2500 drops", 64, 100, {20, 0, 600, {0, 0, 0}}, 7, 8, 2500},
      {"8 x 2500 drops, swinging", 64, 100, {20, 30, 600, {0, 0, 0}}, 8, 8, 2500},
  };
  for (const Case& c : cases) {
    // Every pixel its own colour and alpha.
    const std::string name =
        "file:" + dir.Write("drop.png", MakePng(c.imageW, c.imageH, 6, 8, false, [](int x, int y, int ch) {
                              // Alpha runs from 40 to 239, so each pixel is partly transparent;
                              // the one at 1, 2 has 40 + 44 = 84.
                              return ch == 3 ? 40u + unsigned(x * 30 + y * 7) % 200 : unsigned(x * 40 + y * 20 + ch * 50) & 255u;
                            }));
    Image* image = LoadImageByName(name);
    ASSERT_NE(image, nullptr);
    DeleteVariables("$SYSTEM_effect_drop");
    ASSERT_TRUE(SetVariableText("$SYSTEM_effect_drop_image", name));
    ASSERT_TRUE(SetVariableNumber("$SYSTEM_effect_drop_dencity", c.tuning.count));
    ASSERT_TRUE(SetVariableNumber("$SYSTEM_effect_drop_swing", c.tuning.swing));
    // At 0 the variable stays unset, so the effect's own default has to agree with the model's
    // speed of 0.
    if (c.tuning.speed) {
      ASSERT_TRUE(SetVariableNumber("$SYSTEM_effect_drop_speed", c.tuning.speed));
    }
    const char* axes[] = {"$SYSTEM_effect_drop_rotate_x", "$SYSTEM_effect_drop_rotate_y", "$SYSTEM_effect_drop_rotate_z"};
    for (int a = 0; a < 3; ++a) {
      ASSERT_TRUE(SetVariableNumber(axes[a], c.tuning.rotate[size_t(a)]));
    }
    SceneNode* node = Area("Drop", c.w, c.h, Draws{c.seed});
    ASSERT_NE(node, nullptr) << c.what;
    {
      DropsModel model(Draws{c.seed}, c.w, c.h, image, c.tuning);
      EXPECT_GT(FollowTurns(node, model, 60, c.what), 5) << c.what;
      // Fast drops pass their paths' ends and start over.
      if (c.tuning.speed) {
        EXPECT_TRUE(std::any_of(model.drops.begin(), model.drops.begin() + c.tuning.count,
                                [](const DropModel& d) { return d.restarts > 0; }))
            << c.what;
      }
    }
    EXPECT_EQ(DeleteNodesByPath(kFrameOwner, "fx"), 1);
    ReleaseImage(&image);
  }
}

TEST_F(ParticleModelTest, LookupRainShowsOneTurnedStreakInTheCentre) {
  struct Case {
    int w, h;
    uint32_t angleDraw;
  };
  for (Case c : {Case{64, 64, 0}, {64, 64, 360 + 37}, {40, 30, 90}, {31, 17, 200}}) {
    std::vector<uint32_t> draws = {c.angleDraw, 5};
    size_t at = 0;
    // The last draw repeats if more are asked for, while at goes on counting, so the check for 2
    // below catches an extra draw.
    SceneNode* node = EffectArea("LookupRain", std::to_string(c.w), std::to_string(c.h),
                                 [&] { return draws[std::min(at++, draws.size() - 1)]; });
    ASSERT_NE(node, nullptr);
    SetRandomSourceForTesting(nullptr);
    EXPECT_EQ(at, 2u) << "an angle and a speed";
    // The surface's rows are whole multiples of 4 pixels; the streak turns
    // about the surface's centre.
    const int w = node->sprite->image->width;
    EXPECT_EQ(w, (c.w + 3) / 4 * 4);
    // Four columns of sixteen white pixels turned about their middle.
    ImageObject* streak = CreateImageObject(4, 16, 0xFFFFFF, 255);
    streak->geometry->rotZ = int32_t(c.angleDraw % 360);
    // The centre is that of the padded width: 31 columns become 32, so the streak turns about 16.
    UpdateSpriteTransform(streak->geometry, nullptr, c.h, w / 2, c.h / 2);
    std::vector<uint32_t> model(size_t(w) * size_t(c.h));
    CopySpansAffine(model.data(), w, c.h, streak);
    FreeImageObject(&streak);
    // Keeps the comparison from passing on empty pictures: more than 24 of the streak's 64 pixels
    // must come out fully white.
    EXPECT_GT(std::count(model.begin(), model.end(), 0xFFFFFFFFu), 24);
    for (int t = 0; t < 4; ++t) {
      EXPECT_TRUE(Surface(node) == model) << c.angleDraw << " turn " << t;
      Turn();
    }
    EXPECT_EQ(DeleteNodesByPath(kFrameOwner, "fx"), 1);
  }
}

}  // namespace
}  // namespace orv::test
