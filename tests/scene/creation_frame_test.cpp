// Nodes made by the creation cores, drawn by the frame passes.
#include "compositor/image_object.h"
#include "frame_fixture.h"
#include "scene/creation_cores.h"
#include "scene/node_path.h"
#include "scene/scene_root.h"

namespace orv::test {
namespace {

// Makes one image node and returns 1, or frees the object and returns 0. The format is written
// before the core runs because the core places frame images differently.
int ColourNode(const char* path, int priority, const char* x, const char* y, int w, int h, uint32_t colour,
               uint16_t format = ImageFormatColor) {
  ImageObject* object = CreateImageObject(w, h, colour, 255);
  object->image->format = format;
  if (CreateImageNode(object, kFrameOwner, "", "", path, priority, x, y)) return 1;
  FreeImageObject(&object);
  return 0;
}

TEST_F(FrameTest, WindowClipsTheNodesBelowIt) {
  // Frames are held while the scene is built, so that the first one drawn already has all the
  // nodes.
  SuspendFrames(0);
  ASSERT_EQ(ColourNode("bg", 0, "0", "0", 1024, 576, 0x0000C0), 1);
  ASSERT_EQ(CreateWindowNode("", kFrameOwner, "", "win", 1, "400", "200", "48", "32", "TRUE"), 1);
  // The position counts from the window, so the child covers columns 392 to 455 and rows 192 to
  // 255. It reaches past the window (400 to 447, 200 to 231) on every side, and each edge is
  // tested for clipping.
  ASSERT_EQ(ColourNode("win/child", 2, "-8", "-8", 64, 64, 0x00FF00), 1);
  ASSERT_EQ(ColourNode("frame", 3, "600", "300", 16, 16, 0xFF0000, ImageFormatFrame), 1);
  // The clock moves on by a frame interval before frames resume, so that presenting does not wait
  // for the fake clock.
  clock_->Advance(FrameIntervalMs());
  SuspendFrames(1);
  ASSERT_GE(capture_.ShotCount(), 1u);
  EXPECT_EQ(Pixel(10, 10), 0x0000C0u);
  EXPECT_EQ(Pixel(400, 200), 0x00FF00u) << "window's top-left corner";
  EXPECT_EQ(Pixel(447, 231), 0x00FF00u) << "window's bottom-right corner";
  EXPECT_EQ(Pixel(399, 210), 0x0000C0u) << "left of the window";
  EXPECT_EQ(Pixel(448, 210), 0x0000C0u) << "right of the window";
  EXPECT_EQ(Pixel(420, 232), 0x0000C0u) << "below the window";
  EXPECT_EQ(Pixel(420, 199), 0x0000C0u) << "above the window";
  EXPECT_EQ(Pixel(592, 292), 0xFF0000u) << "a frame image sits 8 pixels up and left";
  EXPECT_EQ(Pixel(607, 307), 0xFF0000u);
  EXPECT_EQ(Pixel(608, 300), 0x0000C0u);
}

// Positions are sums of values a script chooses: at the ends of the int32
// range they stop there instead of overflowing, and the nodes are drawn (off
// screen) like any other.
TEST_F(FrameTest, PositionsAtTheEndsOfTheRangeSaturate) {
  SuspendFrames(0);
  ASSERT_EQ(ColourNode("bg", 0, "0", "0", 1024, 576, 0x0000C0), 1);
  ASSERT_EQ(ColourNode("far", 1, "2147483647", "-2147483648", 64, 64, 0xFF0000), 1);
  ASSERT_EQ(CreateWindowNode("", kFrameOwner, "", "win", 1, "2147483600", "-2147483600", "480", "320", "TRUE"), 1);
  // Most sums pass the end of the range, as 2147483600 + 100 does for win/child, and stop at the
  // limit. far/back is the exception that fits exactly: 2147483647 - 2147483647 = 0 and
  // -2147483648 + 2147483647 = -1.
  struct Case {
    const char* path;
    const char* x;
    const char* y;
    int32_t wantX, wantY;
  } cases[] = {
      {"far/at", "@1", "@-1", INT32_MAX, INT32_MIN},
      {"far/plain", "100", "-100", INT32_MAX, INT32_MIN},
      {"far/percent", "@50%", "@-50%", INT32_MAX, INT32_MIN},
      {"far/pixels", "@+3P", "@-3P", INT32_MAX, INT32_MIN},
      {"far/outside", "OUTRIGHT", "OUTTOP", INT32_MAX, INT32_MIN},
      {"far/on", "ONRIGHT", "ONTOP", INT32_MAX, INT32_MIN},
      {"far/back", "-2147483647", "2147483647", 0, -1},
      {"win/child", "@100", "@-100", INT32_MAX, INT32_MIN},
  };
  SceneNode* top = FindFirstTopNode(kFrameOwner);
  for (const Case& c : cases) {
    ASSERT_EQ(ColourNode(c.path, 2, c.x, c.y, 16, 16, 0x00FF00), 1) << c.path;
    const SceneNode* node = FindNodeByPath(top, c.path);
    ASSERT_NE(node, nullptr) << c.path;
    EXPECT_EQ(node->x, c.wantX) << c.path;
    EXPECT_EQ(node->y, c.wantY) << c.path;
  }
  clock_->Advance(FrameIntervalMs());
  SuspendFrames(1);
  ASSERT_GE(capture_.ShotCount(), 1u);
  // far/back lands at (0, -1) with a size of 16x16, covering columns 0 to 15 and rows up to 14. So
  // (10, 10) is inside it and (20, 10) shows the background.
  EXPECT_EQ(Pixel(10, 10), 0x00FF00u) << "the child brought back from its far parent is drawn where it lands";
  EXPECT_EQ(Pixel(20, 10), 0x0000C0u);
  EXPECT_EQ(Pixel(1000, 500), 0x0000C0u) << "nothing far away reaches the screen";
}

}  // namespace
}  // namespace orv::test
