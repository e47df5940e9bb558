// CreateCube, SetFov and MoveCube run by scripts on the real script threads;
// the face images are written by the PNG writer.
#include <gtest/gtest.h>

#include <string>

#include "scene/camera_record.h"
#include "scene/cube_node.h"
#include "script/scene_script_fixture.h"
#include "support/image_fixtures.h"

namespace orv::testing_scripts {
namespace {

// Builds cubes from script text using small generated face images, then reads the cube data of the
// resulting nodes. The first test varies one face or the parent node to see which cubes are
// refused, and the second changes the view angle and position of finished cubes.
class CubeCommandTest : public SceneScriptTest {
 protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    // Colour type 2 is RGB without alpha. Red is the column and the other two channels are 40, so
    // a pixel's value tells its column.
    auto face = [](int w, int h) {
      return test::MakePng(w, h, 2, 8, false, [](int x, int, int c) -> unsigned { return c == 0 ? x : 40; });
    };
    Write("sq.png", face(256, 256));
    Write("small.png", face(128, 128));
    Write("wide.png", face(256, 128));
  }
  // Five faces are always sq.png and the sixth varies, so a refusal can be traced to that last
  // face, and a check of the first face alone would not be enough.
  static std::string Cube(const char* name, const char* sixth) {
    return std::string("  CreateCube(\"") + name + "\", 3, \"sq.png\", \"sq.png\", \"sq.png\", \"sq.png\", \"sq.png\", \"" +
           sixth + "\");\n";
  }
};

TEST_F(CubeCommandTest, SixSquareFacesOfOneSizeMakeACubeAndNothingElseDoes) {
  RunStatements(Cube("ok", "sq.png") + Cube("wide", "wide.png") + Cube("missing", "none.png") +
                Cube("mixed", "small.png") + "  CreateCamera(\"cam\", 0, 0, 1000);\n" + Cube("cam/cube", "sq.png"));
  ASSERT_NE(At("ok"), nullptr);
  ASSERT_NE(At("ok")->cube, nullptr);
  EXPECT_EQ(At("ok")->cube->faces[0].size, 256);
  // Index 10 is column 10 of the top row: red 0A, green and blue 28 (40), and opaque.
  EXPECT_EQ(At("ok")->cube->faces[5].pixels[10], 0xFF0A2828u) << "the face's own pixels";
  EXPECT_EQ(At("ok")->priority, 3);
  // The reasons in order: not square, no such file, a size of 128 among 256, and a camera as
  // parent although the faces are fine.
  for (const char* refused : {"wide", "missing", "mixed", "cam/cube"}) EXPECT_EQ(At(refused), nullptr) << refused;
  ExpectReplayMakesTheSame(Store("ok"));
}

TEST_F(CubeCommandTest, SetFovAndMoveCubeReachTheCube) {
  RunStatements(Cube("a", "sq.png") + Cube("b", "sq.png") + Cube("c", "sq.png") +
                "  SetFov(\"a\", 30);\n  SetFov(\"a\", -5);\n  SetFov(\"b\", 0);\n"
                "  MoveCube(\"c\", 0, 100, 50, 200);\n");
  // The 30 from the first SetFov has to survive the second call with -5.
  EXPECT_EQ(At("a")->cube->transform.fov, 30u) << "a negative value does nothing";
  EXPECT_EQ(At("b")->cube->transform.fov, 0u) << "0 is stored";
  // No SetFov was run for this cube, so 60 is the starting value, and MoveCube must leave it
  // alone.
  EXPECT_EQ(At("c")->cube->transform.fov, 60u);
  // MoveCube places the cube itself; its picture stays put.
  EXPECT_EQ(At("c")->cube->transform.x, 100);
  EXPECT_EQ(At("c")->cube->transform.y, 50);
  EXPECT_EQ(At("c")->cube->transform.z, 200);
  EXPECT_EQ(At("c")->sprite->x, 0);
}

}  // namespace
}  // namespace orv::testing_scripts
