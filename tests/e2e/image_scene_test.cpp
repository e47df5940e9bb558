// A script builds a picture with the create commands (a colour background, a
// PNG texture, a window with a masked child), calls Draw, and the frame the
// real frame thread presents is read back from the capture display.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/wiring.h"
#include "compositor/presenter.h"
#include "compositor/presenter_capture.h"
#include "core/settings.h"
#include "scene/draw_list.h"
#include "scene/scene_engine.h"
#include "scene/scene_root.h"
#include "script/script_run_fixture.h"
#include "support/image_fixtures.h"

namespace orv::testing_scripts {
namespace {

class ImageSceneTest : public ScriptRunTest {
 protected:
  void SetUp() override {
    ScriptRunTest::SetUp();
    SetBasePath(dir_ + "/");
    SetDisplayBackend(&capture_);
    ASSERT_EQ(InitPresenter(), 1);
    ASSERT_EQ(StartSceneEngine(), 1);
    InstallEngineWiring();  // as the program's start-up does
    capture_.Reset();
  }
  void TearDown() override {
    const int32_t owner = MainContext().ownerId.load();
    ScriptRunTest::TearDown();
    if (owner != -1) RemoveSceneOwner(owner);
    StopSceneEngine();
    SetDisplayBackend(nullptr);
    ReleasePresenter();
    SetBasePath("");
  }
  uint32_t Pixel(int x, int y) { return capture_.PixelAt(x, y) & 0xFFFFFF; }

  CaptureDisplay capture_;
};

// Each channel of the shown pixel within one step of the expected colour (a
// full weight of 255 stops one short of the image's value).
MATCHER_P(NearColour, expected, "") {
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = int(arg >> shift & 0xFF), b = int(uint32_t(expected) >> shift & 0xFF);
    if (std::abs(a - b) > 1) return false;
  }
  return true;
}

TEST_F(ImageSceneTest, CreatedNodesAppearInTheDrawnFrame) {
  // Texture: 64 x 32 of red; mask: 64 x 32, left half white, right half black.
  Write("red.png", test::MakePng(64, 32, 6, 8, false, [](int, int, int c) -> unsigned {
          return c == 0 || c == 3 ? 255 : 0;
        }));
  Write("mask.png", test::MakePng(64, 32, 6, 8, false, [](int x, int, int c) -> unsigned {
          return c == 3 || x < 32 ? 255 : 0;
        }));
  Run("\nchapter main {\n"
      "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #0000C0);\n"
      "  CreateTexture(\"tex\", 1, 100, 100, \"red.png\");\n"
      "  CreateWindow(\"win\", 2, 400, 200, 48, 32, TRUE);\n"
      "  CreateMask(\"win/mask\", 3, 0, 0, \"mask.png\", TRUE);\n"
      "  CreateColor(\"win/mask/child\", 4, 0, 0, 64, 32, #00FF00);\n"
      "  Draw();\n"
      "  $done = 1;\n"
      "}\n");
  ASSERT_TRUE(WaitForNumber("$done", 1));
  ASSERT_GT(capture_.ShotCount(), 0u);
  const uint32_t blue = 0x0000C0, red = 0xFF0000, green = 0x00FF00;
  EXPECT_THAT(Pixel(10, 10), NearColour(blue)) << "background";
  EXPECT_THAT(Pixel(100, 100), NearColour(red)) << "texture, top-left corner";
  EXPECT_THAT(Pixel(163, 131), NearColour(red)) << "texture, bottom-right corner";
  EXPECT_THAT(Pixel(164, 100), NearColour(blue)) << "right of the texture";
  EXPECT_THAT(Pixel(410, 210), NearColour(green)) << "child under the white half of the mask";
  EXPECT_THAT(Pixel(440, 210), NearColour(blue)) << "child under the black half of the mask";
  EXPECT_THAT(Pixel(460, 210), NearColour(blue)) << "child outside the window";
  EXPECT_THAT(Pixel(410, 240), NearColour(blue)) << "below the window";
}

}  // namespace
}  // namespace orv::testing_scripts
