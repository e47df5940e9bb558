/*
 * Checks how points are mapped between the output and the 1024x576 game picture, for windows and
 * full screens of several shapes. A layout holds the output size, a full-screen flag and the
 * aspect mode; from these follow the picture's scale and borders, which WindowToGame takes out and
 * GameToWindow puts back. The rectangle functions that place the picture are checked last.
 */
#include "platform/screen_layout.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

struct MapCase {
  const char* name;
  ScreenLayout layout;
  int wx, wy;  // window point
  int gx, gy;  // game point it reads as
};

TEST(ScreenLayoutTest, WindowToGame) {
  const ScreenLayout window{1024, 576, false, 1};
  const ScreenLayout full1080{1920, 1080, true, 1};
  const ScreenLayout desk43{1024, 768, true, 2};     // 16:9 picture on a 4:3 desktop
  const ScreenLayout mode0_43{1024, 768, true, 0};   // 4:3 layout, unscaled
  // The scale is 1080 / 768 = 1.40625. The left border is (1920 - 1440) / 2 = 240, and the 96 rows
  // above the picture become 135.
  const ScreenLayout mode0_1080{1920, 1080, true, 0};  // 4:3 layout scaled into 1440x1080
  const ScreenLayout scaled{2048, 1200, false, 1};   // a larger window: 2048x1152 picture, 24 rows above
  // Points outside the picture are not clamped but read as negative or too large: 240 pixels left
  // of it at scale 1.40625 is -170.67, cut towards zero to -170. On the 1080 screen the scale is
  // 1.875, so 1919 reads as 1023.
  const MapCase cases[] = {
      {"window top-left", window, 0, 0, 0, 0},
      {"window bottom-right", window, 1023, 575, 1023, 575},
      {"1080 centre", full1080, 960, 540, 512, 288},
      {"1080 corner", full1080, 0, 0, 0, 0},
      {"1080 last pixel", full1080, 1919, 1079, 1023, 575},
      {"4:3 desktop picture top", desk43, 0, 96, 0, 0},
      {"4:3 desktop above the picture", desk43, 0, 0, 0, -96},
      {"4:3 layout", mode0_43, 0, 96, 0, 0},
      {"4:3 layout bottom", mode0_43, 1023, 671, 1023, 575},
      {"4:3 layout on 1080", mode0_1080, 240, 135, 0, 0},
      {"4:3 layout on 1080, left border", mode0_1080, 0, 135, -170, 0},
      {"scaled window", scaled, 1024, 24 + 576, 512, 288},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    int gx = 0, gy = 0;
    WindowToGame(c.layout, c.wx, c.wy, gx, gy);
    EXPECT_EQ(gx, c.gx);
    EXPECT_EQ(gy, c.gy);
  }
}

TEST(ScreenLayoutTest, GameToWindowInvertsWithinAPixel) {
  const ScreenLayout layouts[] = {{1024, 576, false, 1}, {1920, 1080, true, 1}, {1280, 1024, true, 3},
                                  {1024, 768, true, 0},  {1920, 1080, true, 0}, {1366, 768, true, 1}};
  // Both directions give whole pixels, so a round trip may be off by one; hence the tolerance of
  // 1.
  for (const ScreenLayout& l : layouts) {
    for (int gx : {0, 1, 511, 1023}) {
      for (int gy : {0, 287, 575}) {
        int wx, wy, bx, by;
        GameToWindow(l, gx, gy, wx, wy);
        WindowToGame(l, wx, wy, bx, by);
        EXPECT_NEAR(bx, gx, 1) << l.outputWidth << "x" << l.outputHeight << " mode " << l.aspectMode;
        EXPECT_NEAR(by, gy, 1) << l.outputWidth << "x" << l.outputHeight << " mode " << l.aspectMode;
      }
    }
  }
  int wx, wy;
  GameToWindow({1024, 768, true, 0}, 0, 0, wx, wy);
  EXPECT_EQ(wx, 0);
  EXPECT_EQ(wy, 96);
}

TEST(ScreenLayoutTest, FullScreenRectangle) {
  // The largest 16:9 rectangle that fits: 1280 wide gives 720 rows, while 768 rows give 1365.3
  // columns, cut to 1365. 1280x1024 is 5:4 and does not count as a 4:3 desktop.
  struct {
    int w, h, rw, rh, fourThree;
  } cases[] = {{1920, 1080, 1920, 1080, 0}, {1280, 1024, 1280, 720, 0}, {1024, 768, 1024, 576, 1},
               {1366, 768, 1365, 768, 0}, {1920, 1200, 1920, 1080, 0}};
  for (auto& c : cases) {
    ScreenRect r = FullScreenRect(c.w, c.h);
    EXPECT_EQ(r.width, c.rw) << c.w << "x" << c.h;
    EXPECT_EQ(r.height, c.rh) << c.w << "x" << c.h;
    EXPECT_EQ(IsFourThreeDesktop(c.w, c.h), c.fourThree);
  }
  ScreenRect p = PictureRect({1280, 1024, true, 1});
  // The picture is centred: (1024 - 720) / 2 = 152.
  EXPECT_EQ(p.y, 152);
  EXPECT_EQ(p.height, 720);
}

}  // namespace
}  // namespace orv
