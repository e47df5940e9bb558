// A script starts timed actions (a fade-in, a path move, a rule transition)
// on nodes it created; the test then runs the frame turns itself on a fake
// clock and compares the captured frames with a small model of each action.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "compositor/presenter.h"
#include "compositor/presenter_capture.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "scene/draw_list.h"
#include "scene/scene_engine.h"
#include "scene/scene_root.h"
#include "script/script_run_fixture.h"
#include "support/image_fixtures.h"

namespace orv::testing_scripts {
namespace {

// The eased distance of each step of a linear table: t grows by 1 / steps.
int LinearDistance(int step, int steps, double amplitude) {
  double t = 0;
  for (int i = 0; i < step; ++i) t += 1.0 / steps;
  return static_cast<int>(amplitude * std::min(t, 1.0));
}

// A cubic Bezier point at parameter u.
double Cubic(double u, double p0, double p1, double p2, double p3) {
  const double m = 1.0 - u;
  return m * m * m * p0 + 3 * m * m * u * p1 + 3 * m * u * u * p2 + u * u * u * p3;
}

// Coverage of a rule level while a rising threshold stands at distance t with
// a soft band of the given width.
int Coverage(int level, int t, int width) {
  const int e = t + 1;
  if (level < e) return 255;
  const double v = 255.0 - (level - e) * (255.0 / e * (255.0 / width));
  return v >= 0 ? static_cast<int>(v) : 0;
}

// A channel of full value drawn with the weight w (0..255) over a black
// background, as a plain blend.
int Blend(int w) { return (255 * w + 127) / 255; }

class ActionSceneTest : public ScriptRunTest {
 protected:
  void SetUp() override {
    ScriptRunTest::SetUp();
    SetBasePath(dir_ + "/");
    SetDisplayBackend(&capture_);
    ASSERT_EQ(InitPresenter(), 1);
    clock_ = std::make_unique<FakeClock>(5000);
    SetClockForTesting(clock_.get());
    ASSERT_EQ(InitSceneEngine(), 1);
    InstallSceneHooks();
    ResetFrameClock();
    SetFramePacing(false);  // Frame() steps the clock a frame interval itself
    capture_.Reset();
  }
  void TearDown() override {
    const int32_t owner = MainContext().ownerId.load();
    ScriptRunTest::TearDown();
    if (owner != -1) RemoveSceneOwner(owner);
    SetClockForTesting(nullptr);
    SetFramePacing(true);
    StopSceneEngine();
    SetDisplayBackend(nullptr);
    ReleasePresenter();
    SetBasePath("");
  }
  // Shows the scene and lets frames run, a frame interval on so that the
  // pacing does not hold the first one back.
  void Resume() {
    clock_->Advance(FrameIntervalMs());
    SuspendFrames(1);
  }
  // One frame turn. The screen is marked dirty first: a turn with nothing to
  // draw would sleep a frame interval on the fake clock.
  void Frame() {
    MarkWholeScreenDirty();
    clock_->Advance(FrameIntervalMs());
    RunFrameTurn();
  }
  uint32_t Pixel(int x, int y) { return capture_.PixelAt(x, y) & 0xFFFFFF; }
  int Green(int x, int y) { return int(Pixel(x, y) >> 8 & 0xFF); }
  int Red(int x, int y) { return int(Pixel(x, y) >> 16 & 0xFF); }

  CaptureDisplay capture_;
  std::unique_ptr<FakeClock> clock_;
};

TEST_F(ActionSceneTest, FadeBezierMoveAndRuleTransitionMatchTheModelAtChosenFrames) {
  // Rule: the green byte (the level) is x / 4 across the screen.
  Write("rule.png", test::MakePng(1024, 576, 2, 8, false, [](int x, int, int c) -> unsigned {
          return c == 1 ? unsigned(x / 4) : 0;
        }));
  // Sprite: 16 x 16 green at (100, 100), faded in from nothing while it runs
  // along a path in the upper part; a red strip below runs the transition.
  Run("\nchapter main {\n"
      "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #000000);\n"
      "  CreateColor(\"spr\", 10, 100, 100, 16, 16, #00FF00);\n"
      "  Fade(\"spr\", 0, 0);\n"
      "  CreateColor(\"strip\", 5, 0, 400, 1024, 100, #FF0000);\n"
      "  Fade(\"spr\", 1000, 1000);\n"
      "  BezierMove(\"spr\", 1000, (100,100){300,-100}{600,400}(800,100));\n"
      "  DrawTransition(\"strip\", 1000, 0, 1000, 64, null, \"rule.png\");\n"
      "  $done = 1;\n"
      "  Wait(3600000);\n"
      "}\n");
  ASSERT_TRUE(WaitForNumber("$done", 1));
  Pause(200);  // the script settles into its last wait

  const int steps = 60;  // 1000 ms at 60 frames a second
  const int pathPoints = 1024;
  Resume();
  for (int frame = 1; frame <= steps + 2; ++frame) {
    Frame();
    const bool check = frame == 1 || frame == 15 || frame == 30 || frame == 45 || frame == 59;
    if (!check) continue;
    const int step = frame - 1;
    SCOPED_TRACE(::testing::Message() << "frame " << frame);

    // Fade: opacity grows linearly to full.
    const int opacity = LinearDistance(step, steps, 255);
    // Move: the eased distance picks one of the sampled path points.
    const int index = LinearDistance(step, steps, pathPoints);
    const double u = double(index) / pathPoints;
    const int x = static_cast<int>(std::lround(Cubic(u, 100, 300, 600, 800)));
    const int y = static_cast<int>(std::lround(Cubic(u, 100, -100, 400, 100)));
    // The sprite's middle shows green at its opacity; well outside stays black.
    EXPECT_NEAR(Green(x + 8, y + 8), Blend(opacity), 2) << "sprite at " << x << "," << y;
    EXPECT_NEAR(Green(x + 3, y + 3), Blend(opacity), 2);
    EXPECT_NEAR(Green(x + 12, y + 12), Blend(opacity), 2);
    for (auto [dx, dy] : {std::pair{-4, 8}, {20, 8}, {8, -4}, {8, 20}}) {
      if (y + dy >= 0) {
        EXPECT_EQ(Pixel(x + dx, y + dy), 0u) << "beside the sprite " << dx << "," << dy;
      }
    }

    // Transition: each rule level shows the strip at its coverage. Its
    // threshold is taken after the step has advanced, so a frame shows the
    // next step's threshold.
    const int t = LinearDistance(step + 1, steps, 255);
    for (int px = 0; px < 1024; px += 44) {
      EXPECT_NEAR(Red(px, 450), Blend(Coverage(px / 4, t, 64)), 3) << "x " << px << " threshold " << t;
    }
    EXPECT_EQ(Pixel(500, 550), 0u) << "below the strip";
  }
  // Every action has ended on its target.
  EXPECT_NEAR(Green(808, 108), 255, 1);
  EXPECT_EQ(Pixel(108, 108) & 0x00FF00, 0u);
  for (int px : {0, 500, 1020}) EXPECT_NEAR(Red(px, 450), 255, 2) << px;
}

}  // namespace
}  // namespace orv::testing_scripts
