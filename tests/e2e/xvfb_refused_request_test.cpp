// The X server refuses a request SDL does not expect to be refused: on a
// machine whose Mesa has no driver it can load, GLX falls back to indirect
// rendering, which the server refuses (X_GLXCreateContext: BadValue) while
// SDL probes the accelerated renderer. Xlib's default error handler would end
// the program there with exit(1) as its threads start; the program says so in
// one line and draws through the software renderer instead.
#include "xvfb_fixture.h"

#include "support/game_ini.h"

namespace orv {
namespace {

using test::Poll;
using test::WaitExit;
using XvfbRefusedRequestTest = test::XvfbFixture;

TEST_F(XvfbRefusedRequestTest, AGlContextTheServerRefusesLeavesTheGameOnTheSoftwareRenderer) {
  dir_.Write("game/system/System.ini", test::MinimalSystemIni("main.txt", "refused"));
  dir_.Write("game/main.txt",
             "// a picture\r\n"
             "chapter main {\r\n"
             "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #204060);\r\n"
             "  CreateColor(\"box\", 1, 100, 100, 200, 200, #FFFFFF);\r\n"
             "  Draw();\r\n"
             "  while (1) {\r\n"
             "    WaitKey();\r\n"
             "  }\r\n"
             "}\r\n");
  const std::string noDrivers = dir_.MakeFolder("no-gl-drivers");
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ASSERT_NO_FATAL_FAILURE(StartGame(dir_.path() + "/game", Renderer::kAccelerated,
                                    {"LIBGL_DRIVERS_PATH=" + noDrivers}));
  ASSERT_TRUE(Poll([&] { return (window_ = FindGameWindow()) != 0 || WaitExit(game_, 0) != -1; }, 60000))
      << GameErrors();
  ASSERT_NE(window_, 0u) << GameErrors();
  ASSERT_TRUE(Poll(
      [&] {
        if (Window w = FindGameWindow()) window_ = w;
        return (Near(600, 400, {0x20, 0x40, 0x60}, 0) && Near(200, 200, {0xFF, 0xFF, 0xFF}, 0)) ||
               WaitExit(game_, 0) != -1;
      },
      60000))
      << Describe(600, 400);
  ASSERT_EQ(WaitExit(game_, 0), -1) << GameErrors();

  SendClose();
  const int code = WaitExit(game_, 20000);
  EXPECT_EQ(code, 0) << GameErrors();
  if (code != -1) game_ = -1;
  const std::string errors = GameErrors();
  EXPECT_EQ(errors.find("X Error of failed request"), std::string::npos) << errors;
  // Mesa's own lines about the missing driver come before; the refusal is said
  // once however many renderers SDL tried.
  const std::string line =
      "orvanth: the X server refused a request (BadValue (integer parameter out of range for operation); request ";
  const size_t first = errors.find(line);
  ASSERT_NE(first, std::string::npos) << errors;
  EXPECT_EQ(errors.find(line, first + 1), std::string::npos) << errors;
}

}  // namespace
}  // namespace orv
