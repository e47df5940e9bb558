// A cube made by a script and turned by SetFov and Rotate, played through the
// program's own start-up, checked in the shown frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/game_runner.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

// "[スクリプト]" / "[ウィンドウ]"
constexpr char kScriptSection[] = "[\x83\x58\x83\x4E\x83\x8A\x83\x76\x83\x67]\r\n";
constexpr char kWindowSection[] = "[\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45]\r\n";

constexpr char kScript[] =
    "// a cube\r\n"
    "chapter main {\r\n"
    "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #204060);\r\n"
    "  CreateCube(\"cube\", 5, \"f1.png\", \"f2.png\", \"f3.png\", \"f4.png\", \"f5.png\", \"f6.png\");\r\n"
    "  CreateCube(\"flat\", 6, \"f1.png\", \"f2.png\", \"f3.png\", \"f4.png\", \"f5.png\", \"wide.png\");\r\n"
    "  WaitKey();\r\n"
    "  Rotate(\"cube\", 0, 0, 180, 0);\r\n"
    "  WaitKey();\r\n"
    "}\r\n";

constexpr unsigned kFaces[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};

uint32_t Rgb(const test::CapturedFrame* f, int x, int y) { return f ? f->At(x, y) & 0xFFFFFF : 0xDEADu; }
uint32_t Packed(const unsigned c[3]) { return c[0] << 16 | c[1] << 8 | c[2]; }

TEST(CubeScene, ACubeIsDrawnOverTheSceneAndTurnsItsBackTowardsTheEye) {
  test::TempDir game;
  game.Write("system/System.ini", std::string(kScriptSection) + "start=main.txt\r\n" + kWindowSection + "title=e2e\r\n");
  game.Write("main.txt", kScript);
  for (int f = 0; f < 6; ++f)
    game.Write("f" + std::to_string(f + 1) + ".png",
               test::MakePng(256, 256, 2, 8, false, [f](int, int, int c) -> unsigned { return kFaces[f][c]; }));
  game.Write("wide.png", test::MakePng(256, 128, 2, 8, false, [](int, int, int) -> unsigned { return 255; }));
  const std::vector<test::GameAction> actions = {
      test::WaitForInput(), test::Capture("front"), test::Click(900, 50),
      test::WaitForInput(), test::Capture("back"),  test::CloseWindow(),
  };
  test::GameRunResult r = test::RunGame(game.path(), actions, {.timeLimitMs = 120000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  const test::CapturedFrame* front = r.Frame("front");
  EXPECT_EQ(Rgb(front, 512, 288), Packed(kFaces[0])) << "face 1 faces the eye";
  EXPECT_EQ(Rgb(front, 100, 288), 0u) << "the cube's picture covers the background";
  const test::CapturedFrame* back = r.Frame("back");
  EXPECT_EQ(Rgb(back, 512, 288), Packed(kFaces[1])) << "face 2 after half a turn";
}

}  // namespace
}  // namespace orv
