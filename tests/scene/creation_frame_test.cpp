// Nodes made by the creation cores, drawn by the frame passes.
#include "compositor/image_object.h"
#include "frame_fixture.h"
#include "scene/creation_cores.h"

namespace orv::test {
namespace {

int ColourNode(const char* path, int priority, const char* x, const char* y, int w, int h, uint32_t colour,
               uint16_t format = ImageFormatColor) {
  ImageObject* object = CreateImageObject(w, h, colour, 255);
  object->image->format = format;
  if (CreateImageNode(object, kFrameOwner, "", "", path, priority, x, y)) return 1;
  FreeImageObject(&object);
  return 0;
}

TEST_F(FrameTest, WindowClipsTheNodesBelowIt) {
  SuspendFrames(0);
  ASSERT_EQ(ColourNode("bg", 0, "0", "0", 1024, 576, 0x0000C0), 1);
  ASSERT_EQ(CreateWindowNode("", kFrameOwner, "", "win", 1, "400", "200", "48", "32", "TRUE"), 1);
  ASSERT_EQ(ColourNode("win/child", 2, "-8", "-8", 64, 64, 0x00FF00), 1);
  ASSERT_EQ(ColourNode("frame", 3, "600", "300", 16, 16, 0xFF0000, ImageFormatFrame), 1);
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

}  // namespace
}  // namespace orv::test
