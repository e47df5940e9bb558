// A movie node in the real program in a real X server, drawn through SDL's
// accelerated renderer (OpenGL: Mesa on Xvfb). The movie's decoders are
// opened when the first movie is, while the main thread is busy with the
// display; the X connection must live on through that and through the
// movie's play, and the window's close button still ends the program.
#include "xvfb_fixture.h"

#include "support/game_ini.h"
#include "support/movie_fixtures.h"

namespace orv {
namespace {

using test::Poll;
using test::WaitExit;
using XvfbMovieTest = test::XvfbFixture;

// The fixture frame a pixel shows, or -1.
int FixtureFrame(const test::Rgb& c) {
  const uint32_t rgb = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
  for (int n = 0; n < 64; ++n)
    if (rgb == test::FixtureColour(n)) return n;
  return -1;
}

TEST_F(XvfbMovieTest, AMovieNodePlaysThroughTheAcceleratedRendererAndTheWindowStillCloses) {
  test::MovieRecipe recipe;
  recipe.width = 32;
  recipe.height = 24;
  recipe.fps = 5;
  recipe.frames = 10;
  dir_.Write("game/system/System.ini", test::MinimalSystemIni("main.txt", "movie"));
  ASSERT_TRUE(test::WriteMovie(dir_.path() + "/game/a.mkv", recipe));
  dir_.Write("game/main.txt",
             "// movie node\r\n"
             "chapter main {\r\n"
             "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #000080);\r\n"
             "  Draw();\r\n"
             "  Wait(300);\r\n"  // the window is up and serving before the movie opens
             "  CreateMovie(\"m\", 1, 100, 200, TRUE, FALSE, \"a.mkv\");\r\n"
             "  while (1) {\r\n"
             "    WaitKey();\r\n"
             "  }\r\n"
             "}\r\n");
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ASSERT_NO_FATAL_FAILURE(StartGame(dir_.path() + "/game", Renderer::kAccelerated));
  ASSERT_TRUE(Poll([&] { return (window_ = FindGameWindow()) != 0 || WaitExit(game_, 0) != -1; }, 60000))
      << GameErrors();
  ASSERT_NE(window_, 0u) << GameErrors();

  // The movie's frames follow one another in the node (a loop of two seconds).
  std::vector<bool> seen(10, false);
  int distinct = 0;
  Poll(
      [&] {
        if (Window w = FindGameWindow()) window_ = w;
        const int n = FixtureFrame(Pixel(116, 212));
        if (n >= 0 && n < 10 && !seen[size_t(n)]) seen[size_t(n)] = true, ++distinct;
        return distinct >= 4 || WaitExit(game_, 0) != -1;
      },
      60000);
  EXPECT_GE(distinct, 4) << Describe(116, 212);
  EXPECT_TRUE(Near(600, 400, {0, 0, 128}, 0)) << Describe(600, 400);

  // Still there a while later, and the close button ends it with 0.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  ASSERT_EQ(WaitExit(game_, 0), -1) << GameErrors();
  SendClose();
  const int code = WaitExit(game_, 20000);
  EXPECT_EQ(code, 0) << GameErrors();
  if (code != -1) game_ = -1;
  EXPECT_EQ(GameErrors().find("X connection"), std::string::npos) << GameErrors();
}

}  // namespace
}  // namespace orv
