// Cube nodes in the frame passes on a fake clock: creation and its refusals,
// the rendered picture, the field of view, moves and turns of the cube.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "compositor/image.h"
#include "frame_fixture.h"
#include "scene/action_common.h"
#include "scene/action_state.h"
#include "scene/creation_cores.h"
#include "scene/cube_node.h"
#include "scene/move_action.h"
#include "scene/node_path.h"
#include "scene/node_request.h"
#include "scene/scene_root.h"
#include "scene/timed_actions.h"

namespace orv::test {
namespace {

constexpr uint32_t kColours[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};

struct ImageDeleter {
  void operator()(Image* image) const { ReleaseImage(&image); }
};
using ImagePtr = std::unique_ptr<Image, ImageDeleter>;

class CubeNodeTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    RegisterSlotRoutine(kDrawCubeNode, DrawCubeNode);
    GetCubeAngleHooks() = {GetCubeAngles, SetCubeAngles};
    baseline_ = LiveNodeCount();
  }
  // Six faces of one colour each; face f has the size sizes[f] (w x h).
  int Create(const char* path, const int32_t (*sizes)[2] = nullptr) {
    ImagePtr images[6];
    const Image* faces[6];
    for (int f = 0; f < 6; ++f) {
      const int32_t w = sizes ? sizes[f][0] : 256, h = sizes ? sizes[f][1] : 256;
      images[f].reset(CreateBlankImage(w, h, kColours[f], 255));
      faces[f] = images[f].get();
    }
    return CreateFrom(path, faces);
  }
  // Six faces that are one and the same w x h image.
  int CreateFromOne(const char* path, int32_t w, int32_t h) {
    ImagePtr image(CreateBlankImage(w, h, kColours[0], 255));
    const Image* faces[6];
    std::fill(std::begin(faces), std::end(faces), image.get());
    return CreateFrom(path, faces);
  }
  int CreateFrom(const char* path, const Image* const faces[6]) {
    SceneLockGuard lock;
    return CreateCubeNode("CreateCube()", kFrameOwner, "", path, 5, faces);
  }
  SceneNode* Node(const char* path) {
    SceneLockGuard lock;
    return FindNodeByPath(FindFirstTopNode(kFrameOwner), path);
  }
  void Show() {
    Resume();
    DrawnTurn();
  }
  int64_t baseline_ = 0;
};

TEST_F(CubeNodeTest, SixSquareFacesMakeACubeThatCoversWhatIsBelow) {
  MakeImageNode("under", 0, 0, 1024, 576, 0x123456, 1);
  ASSERT_EQ(Create("cube"), 1);
  SceneNode* cube = Node("cube");
  ASSERT_NE(cube, nullptr);
  ASSERT_NE(cube->cube, nullptr);
  EXPECT_EQ(cube->drawSlot, kDrawCubeNode);
  Show();
  EXPECT_EQ(Pixel(512, 288), kColours[0]);
  EXPECT_EQ(Pixel(100, 288), 0u) << "the cube's picture is opaque black around it";
}

TEST_F(CubeNodeTest, FacesOfOtherShapesOrSizesAndCamerasMakeNothing) {
  const int32_t oblong[6][2] = {{256, 256}, {256, 128}, {256, 256}, {256, 256}, {256, 256}, {256, 256}};
  const int32_t mixed[6][2] = {{256, 256}, {256, 256}, {256, 256}, {256, 256}, {256, 256}, {128, 128}};
  EXPECT_EQ(Create("a", oblong), 0);
  EXPECT_EQ(Create("b", mixed), 0);
  // Square faces of one size, too large: one image for all six (the size is
  // all that is checked, and six such images are slow to make).
  EXPECT_EQ(CreateFromOne("c", 4100, 4100), 0);
  {
    SceneLockGuard lock;
    ASSERT_EQ(CreateCameraNode("", kFrameOwner, "", "cam", "0", "0", "1000"), 1);
  }
  EXPECT_EQ(Create("cam/cube"), 0) << "refused under a camera";
  EXPECT_EQ(Node("a"), nullptr);
  EXPECT_EQ(Node("cam/cube"), nullptr);
  EXPECT_EQ(LiveNodeCount(), baseline_ + 1) << "only the camera";
}

// Where the red-to-green edge of face 1 crosses row 288, left of the centre.
double EdgeColumn(const std::function<uint32_t(int, int)>& pixel) {
  for (int x = 512; x > 0; --x) {
    const double g0 = pixel(x - 1, 288) >> 8 & 0xFF, g1 = pixel(x, 288) >> 8 & 0xFF;
    if (g0 < 128 && g1 >= 128) return x - 1 + (128 - g0) / (g1 - g0);
  }
  return -1;
}

TEST_F(CubeNodeTest, ANarrowerFieldOfViewMagnifiesTheCube) {
  ASSERT_EQ(Create("cube"), 1);
  SceneNode* cube = Node("cube");
  // Face 1: red left of column 112, green from it on.
  std::vector<uint32_t>& pixels = cube->cube->facePixels[0];
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) pixels[size_t(y) * 256 + x] = x < 112 ? 0xFFFF0000u : 0xFF00FF00u;
  cube->cube->dirty = 1;
  Show();
  const auto pixel = [this](int x, int y) { return Pixel(x, y); };
  const double at60 = 512 - EdgeColumn(pixel);
  SetNodesFov("cube", kFrameOwner, 30);
  DrawnTurn();
  const double at30 = 512 - EdgeColumn(pixel);
  const double ratio = (1 / std::tan(15 * M_PI / 180)) / (1 / std::tan(30 * M_PI / 180));
  EXPECT_NEAR(at30, at60 * ratio, 1.0);

  SetNodesFov("cube", kFrameOwner, 0);
  DrawnTurn();
  EXPECT_EQ(cube->cube->transform.fov, 0u);
  EXPECT_EQ(Pixel(512, 288), 0u) << "no cube at a field of view of 0";
}

TEST_F(CubeNodeTest, MoveAndRotateReachTheCube) {
  ASSERT_EQ(Create("cube"), 1);
  SceneNode* cube = Node("cube");
  {
    SceneLockGuard lock;
    NodeRequest r;
    r.durationMs = 1000;
    r.textArgs[0] = "300";
    r.textArgs[1] = "0";
    r.textArgs[2] = "0";
    BeginMove(*cube, r);
  }
  ASSERT_EQ(cube->moveSlot, kUpdateMove);
  Show();
  int frames = 0;
  while (cube->moveSlot == kUpdateMove && frames < 200) {
    DrawnTurn();
    ++frames;
    EXPECT_EQ(cube->cube->transform.x, cube->x);
  }
  EXPECT_EQ(cube->cube->transform.x, 300);
  EXPECT_EQ(cube->sprite->x, 0) << "the picture stays where it is";
  // At x 300 the front face's centre lies right of the picture's centre.
  EXPECT_EQ(Pixel(512 + 180, 288), kColours[0]);
  {
    SceneLockGuard lock;
    NodeRequest r;
    r.textArgs[0] = "0";
    r.textArgs[1] = "180";
    r.textArgs[2] = "0";
    BeginRotate(*cube, r);
  }
  DrawnTurn();
  EXPECT_EQ(cube->cube->transform.angleY, 180);
  EXPECT_EQ(Pixel(512 + 180, 288), kColours[1]) << "the back turned towards the eye";
}

// The first column of row 288 of the shown picture in face 1's colour, or -1.
int FirstFaceColumn(const std::vector<uint32_t>& picture) {
  for (int x = 0; x < kCubePictureWidth; ++x)
    if ((picture[288 * kFrameWidth + x] & 0xFFFFFF) == kColours[0]) return x;
  return -1;
}

// Where the model puts the left edge of face 1 of an unrotated cube at x (fov
// 60): the first pixel whose centre lies on the face.
int ModelFaceLeft(double x) {
  const double xs = (1 / std::tan(30 * M_PI / 180)) / (1024.0 / 576.0);
  const double sx = (xs * (x - 500) / (kCubeEyeDistance - 500) + 1) * 512;
  return static_cast<int>(std::ceil(sx - 0.5));
}

TEST_F(CubeNodeTest, MoveCubeOverASecondRunsAsTheModelFromAShownCube) {
  ASSERT_EQ(Create("cube"), 1);
  SceneNode* cube = Node("cube");
  Show();
  ASSERT_EQ(FirstFaceColumn(capture_.Picture()), ModelFaceLeft(0));

  // MoveCube's core on the cube already shown: the move waits for the scene
  // to be shown again (a script wait), then runs linearly over 1000 ms.
  ASSERT_EQ(StartMoveAction(1000, "", kFrameOwner, nullptr, "cube", "300", "0", "0", ""), 1);
  ASSERT_EQ(cube->moveSlot, kUpdateMove);
  DrawnTurn();
  EXPECT_EQ(cube->cube->transform.x, 0) << "not yet shown again";
  clock_->Advance(FrameIntervalMs());
  SuspendFrames(1);
  const uint32_t start = clock_->Now();
  // One step per frame interval: the second's steps at the frame rate.
  const double runMs = double(ActionStepCount(1000)) * FrameIntervalMs();
  int frames = 0;
  while (cube->moveSlot == kUpdateMove && frames < 200) {
    DrawnTurn();
    ++frames;
    const double t = clock_->Now() - start;
    const double expected = std::min(300.0, 300.0 * t / runMs);
    // Within one frame's travel of the linear model.
    EXPECT_NEAR(cube->cube->transform.x, expected, 300.0 * FrameIntervalMs() / 1000 + 1) << t << " ms";
    EXPECT_NEAR(FirstFaceColumn(capture_.Picture()), ModelFaceLeft(cube->cube->transform.x), 1) << t << " ms";
  }
  EXPECT_GT(frames, 30);
  EXPECT_EQ(cube->x, 300);
  EXPECT_EQ(cube->cube->transform.x, 300);
  EXPECT_EQ(FirstFaceColumn(capture_.Picture()), ModelFaceLeft(300));
}

}  // namespace
}  // namespace orv::test
