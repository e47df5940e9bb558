// A cube made by a script, turned by Rotate and moved by MoveCube, and a
// camera moved by MoveCamera, played through the program's own start-up and
// checked in the shown frames against a model of the view.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "compositor/cube_raster.h"
#include "compositor/image_object.h"
#include "compositor/sprite_geometry.h"
#include "core/scene_lock.h"
#include "core/variable_store.h"
#include "scene/node_path.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"
#include "script/script_context.h"
#include "support/game_ini.h"
#include "support/game_runner.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

constexpr char kScript[] =
    "// a cube\r\n"
    "chapter main {\r\n"
    "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #204060);\r\n"
    "  CreateCube(\"cube\", 5, \"f1.png\", \"f2.png\", \"f3.png\", \"f4.png\", \"f5.png\", \"f6.png\");\r\n"
    "  CreateCube(\"flat\", 6, \"f1.png\", \"f2.png\", \"f3.png\", \"f4.png\", \"f5.png\", \"wide.png\");\r\n"
    "  WaitKey();\r\n"
    "  Rotate(\"cube\", 0, 0, 180, 0);\r\n"
    "  WaitKey();\r\n"
    "  MoveCube(\"cube\", 1000, 200, 0, 0);\r\n"
    "  WaitMove(\"cube\");\r\n"
    "  Position(\"cube\", $x, $y);\r\n"
    "  WaitKey();\r\n"
    "}\r\n";

constexpr unsigned kFaces[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};

uint32_t Rgb(const test::CapturedFrame* f, int x, int y) { return f ? f->At(x, y) & 0xFFFFFF : 0xDEADu; }
uint32_t Packed(const unsigned c[3]) { return c[0] << 16 | c[1] << 8 | c[2]; }

// The first column of row 288 in the colour, or -1.
int FirstColumnOf(const test::CapturedFrame* f, uint32_t rgb) {
  for (int x = 0; f && x < 1024; ++x)
    if (Rgb(f, x, 288) == rgb) return x;
  return -1;
}

// The model of the view at a field of view of 60 degrees: the first column
// whose pixel centre lies on the face turned to the eye of a cube at x.
int ModelFaceLeft(double x) {
  const double xs = (1 / std::tan(30 * M_PI / 180)) / (1024.0 / 576.0);
  const double sx = (xs * (x - 500) / (kCubeEyeDistance - 500) + 1) * 512;
  return static_cast<int>(std::ceil(sx - 0.5));
}

double NumberVariable(const char* name) {
  auto v = FindVariable(name);
  return v ? v->value : -1;
}

TEST(CubeScene, ACubeIsDrawnOverTheSceneAndTurnsItsBackTowardsTheEye) {
  test::TempDir game;
  game.Write("system/System.ini", test::MinimalSystemIni("main.txt", "e2e"));
  game.Write("main.txt", kScript);
  for (int f = 0; f < 6; ++f)
    game.Write("f" + std::to_string(f + 1) + ".png",
               test::MakePng(256, 256, 2, 8, false, [f](int, int, int c) -> unsigned { return kFaces[f][c]; }));
  game.Write("wide.png", test::MakePng(256, 128, 2, 8, false, [](int, int, int) -> unsigned { return 255; }));
  const std::vector<test::GameAction> actions = {
      test::WaitForInput(), test::Capture("front"), test::Click(900, 50),
      test::WaitForInput(), test::Capture("back"),  test::Click(900, 50),
      test::WaitForInput(), test::Capture("moved"),
      test::Probe("position", [] { return std::to_string(NumberVariable("$x")); }), test::CloseWindow(),
  };
  test::GameRunResult r = test::RunGame(game.path(), actions, {.timeLimitMs = 120000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  const test::CapturedFrame* front = r.Frame("front");
  EXPECT_EQ(Rgb(front, 512, 288), Packed(kFaces[0])) << "face 1 faces the eye";
  EXPECT_EQ(Rgb(front, 100, 288), 0u) << "the cube's picture covers the background";
  const test::CapturedFrame* back = r.Frame("back");
  EXPECT_EQ(Rgb(back, 512, 288), Packed(kFaces[1])) << "face 2 after half a turn";
  EXPECT_NEAR(FirstColumnOf(front, Packed(kFaces[0])), ModelFaceLeft(0), 1);
  EXPECT_NEAR(FirstColumnOf(back, Packed(kFaces[1])), ModelFaceLeft(0), 1);

  // MoveCube on the cube already shown runs, and WaitMove waited for its end:
  // the script read the cube's place right after it.
  EXPECT_EQ(r.probes["position"], "200.000000");
  const test::CapturedFrame* moved = r.Frame("moved");
  EXPECT_NEAR(FirstColumnOf(moved, Packed(kFaces[1])), ModelFaceLeft(200), 1);
  EXPECT_EQ(Rgb(moved, 100, 288), 0u);
}

constexpr char kCameraScript[] =
    "// a camera\r\n"
    "chapter main {\r\n"
    "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #000000);\r\n"
    "  CreateCamera(\"cam\", 0, 0, 1000);\r\n"
    "  CreateColor(\"cam/red\", 10, 100, 100, 40, 40, #FF0000);\r\n"
    "  CreateColor(\"green\", 10, 100, 400, 40, 40, #00FF00);\r\n"
    "  WaitKey();\r\n"
    "  MoveCamera(\"cam\", 1000, -300, 0, @0);\r\n"
    "  WaitMove(\"cam\");\r\n"
    "  Position(\"cam\", $x, $y);\r\n"
    "  WaitKey();\r\n"
    "}\r\n";

// The model of a camera's perspective: the left edge of a block at x, drawn
// at depth priority below a camera at (cameraX, 0) with a focal distance of
// 1000, about the screen's centre.
int ModelCameraLeft(double x, double priority, double cameraX) {
  const double scale = 1000 / (1000 - priority);
  return static_cast<int>(std::trunc((x - cameraX) * scale - (scale - 1) * 512));
}

// The first column of row y in the colour, or -1.
int FirstColumnAt(const test::CapturedFrame* f, int y, uint32_t rgb) {
  for (int x = 0; f && x < 1024; ++x)
    if (Rgb(f, x, y) == rgb) return x;
  return -1;
}

// Follows the red block's left edge (inside the game, up to 20 s) while the
// camera moves, until it reaches end: "<first> <last> <places seen>".
test::GameAction FollowTheCameraMove(int end) {
  return test::Probe("path", [end] {
    std::set<int> places;
    int first = -100000, last = -100000;
    for (int i = 0; i < 4000 && last != end; ++i) {
      {
        SceneLockGuard lock;
        SceneNode* n = FindNodeByPath(FindFirstTopNode(GetScriptRuntime().normalChain.ownerId.load()), "cam/red");
        if (n && n->sprite && n->sprite->geometry) last = n->sprite->geometry->screenX[0];
      }
      if (first == -100000) first = last;
      places.insert(last);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::to_string(first) + " " + std::to_string(last) + " " + std::to_string(places.size());
  });
}

TEST(CameraScene, MoveCameraCarriesItsSubtreeSmoothlyAndLeavesTheRest) {
  test::TempDir game;
  game.Write("system/System.ini", test::MinimalSystemIni("main.txt", "e2e"));
  game.Write("main.txt", kCameraScript);
  const std::vector<test::GameAction> actions = {
      test::WaitForInput(),
      test::Capture("before"),
      test::Click(900, 50),
      FollowTheCameraMove(ModelCameraLeft(100, 10, -300)),
      test::WaitForInput(),
      test::Capture("after"),
      test::Probe("position", [] { return std::to_string(NumberVariable("$x")); }),
      test::CloseWindow(),
  };
  test::GameRunResult r = test::RunGame(game.path(), actions, {.timeLimitMs = 120000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_EQ(r.probes["position"], "-300.000000") << "WaitMove waited for the camera";

  const test::CapturedFrame* before = r.Frame("before");
  const test::CapturedFrame* after = r.Frame("after");
  EXPECT_EQ(FirstColumnAt(before, 120, 0xFF0000), ModelCameraLeft(100, 10, 0));
  EXPECT_EQ(FirstColumnAt(after, 120, 0xFF0000), ModelCameraLeft(100, 10, -300)) << "the camera's block follows it";
  EXPECT_EQ(FirstColumnAt(before, 420, 0x00FF00), 100);
  EXPECT_EQ(FirstColumnAt(after, 420, 0x00FF00), 100) << "the block outside the camera stays";

  int first = 0, last = 0, places = 0;
  ASSERT_EQ(std::sscanf(r.probes["path"].c_str(), "%d %d %d", &first, &last, &places), 3) << r.probes["path"];
  EXPECT_GE(first, ModelCameraLeft(100, 10, 0)) << r.probes["path"];
  EXPECT_EQ(last, ModelCameraLeft(100, 10, -300)) << r.probes["path"];
  EXPECT_GE(places, 5) << "steps on the way, not a jump: " << r.probes["path"];
}

}  // namespace
}  // namespace orv
