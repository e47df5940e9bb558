// The X server goes away under the real program (the desktop session ends, a
// remote session drops): the program ends as the close button ends it, with
// exit code 0 and one line on stderr saying that the display is gone, instead
// of Xlib's exit(1) racing the engine's threads.
#include "xvfb_fixture.h"

#include "support/game_ini.h"

namespace orv {
namespace {

using test::Poll;
using test::WaitExit;
using XvfbDisplayLossTest = test::XvfbFixture;

// A game busy on its threads: fades that follow one another on the frame
// thread, presented as they change, and a script that waits on each.
constexpr char kBusyScript[] =
    "// busy\r\n"
    "chapter main {\r\n"
    "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #204060);\r\n"
    "  CreateColor(\"box\", 1, 100, 100, 200, 200, #FFFFFF);\r\n"
    "  while (1) {\r\n"
    "    Fade(\"box\", 300, 0);\r\n"
    "    WaitAction(\"box\");\r\n"
    "    Fade(\"box\", 300, 1000);\r\n"
    "    WaitAction(\"box\");\r\n"
    "  }\r\n"
    "}\r\n";

TEST_F(XvfbDisplayLossTest, AKilledServerEndsTheGameInOrderWithCodeZero) {
  dir_.Write("game/system/System.ini", test::MinimalSystemIni("main.txt", "loss"));
  dir_.Write("game/main.txt", kBusyScript);
  for (Renderer renderer : {Renderer::kSoftware, Renderer::kAccelerated}) {
    SCOPED_TRACE(renderer == Renderer::kSoftware ? "software renderer" : "accelerated renderer");
    ASSERT_NO_FATAL_FAILURE(StartServer());
    ASSERT_NO_FATAL_FAILURE(StartGame(dir_.path() + "/game", renderer));
    ASSERT_TRUE(Poll([&] { return (window_ = FindGameWindow()) != 0 || WaitExit(game_, 0) != -1; }, 60000))
        << GameErrors();
    ASSERT_NE(window_, 0u) << GameErrors();
    // The fades run: the box changes on the screen.
    int seenLow = 0, seenHigh = 0;
    ASSERT_TRUE(Poll(
        [&] {
          if (Window w = FindGameWindow()) window_ = w;  // SDL may make its window again for OpenGL
          const int r = Pixel(200, 200).r;
          seenLow |= r < 0x60;
          seenHigh |= r > 0xC0;
          return (seenLow && seenHigh) || WaitExit(game_, 0) != -1;
        },
        60000))
        << Describe(200, 200);
    ASSERT_EQ(WaitExit(game_, 0), -1) << GameErrors();

    // The server stops, the test's own connection with it.
    XCloseDisplay(display_);
    display_ = nullptr;
    kill(server_, SIGKILL);
    waitpid(server_, nullptr, 0);
    server_ = -1;
    const auto start = test::Clock::now();
    // The end is the orderly one of a window close; on an idle machine it takes
    // well under a second, the bound leaves room for a loaded sanitizer build.
    const int code = WaitExit(game_, 20000);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(test::Clock::now() - start).count();
    ASSERT_NE(code, -1) << "still running 20 s after the server stopped\n" << GameErrors();
    game_ = -1;
    EXPECT_EQ(code, 0) << GameErrors();
    RecordProperty(renderer == Renderer::kSoftware ? "software_exit_ms" : "accelerated_exit_ms", std::to_string(ms));
    std::printf("ended %lld ms after the server stopped\n", static_cast<long long>(ms));
    EXPECT_EQ(GameErrors(),
              "orvanth: the display is gone (the X connection to \"" + displayName_ + "\" broke): the game ends\n");
  }
}

}  // namespace
}  // namespace orv
