// A canvas image (cleared every frame) is cleared where the frame's blit of it
// reads, not whole: what the frame shows equals a whole clear, and texels the
// frame does not read keep what they held.
#include <algorithm>

#include "frame_fixture.h"

namespace orv::test {
namespace {

constexpr uint32_t kStale = 0xC0405060;  // what a script left on the canvas

class CanvasClearTest : public FrameTest {
protected:
  // An opaque background and a canvas image over it, placed at (x, y) and turned by rotZ degrees.
  void Build(int x, int y, int rotZ) {
    MakeImageNode("bg", 0, 0, 1024, 576, 0x204080, 0);
    canvas_ = MakeImageNode("canvas", x, y, 1024, 576, 0, 1);
    ASSERT_NE(canvas_, nullptr);
    ImageObject* object = canvas_->sprite.get();
    object->image->format = ImageFormatCanvas;
    object->geometry->rotZ = rotZ;
    UpdateSpriteTransform(object->geometry, nullptr, kScreenRows, x, y);
    {
      SceneLockGuard lock;
      MarkAllNodesForRedraw();
    }
    Turn();
  }
  Image& CanvasImage() { return *canvas_->sprite->image; }
  void Stain() { std::fill(CanvasImage().pixels, CanvasImage().pixels + ImageBlockPixels(&CanvasImage()), kStale); }
  // One frame turn with only (100, 100, 50 x 40) dirty; the picture shown.
  std::vector<uint32_t> DirtyTurn() {
    capture_.Reset();
    AddDirtyRect(100, 100, 50, 40);
    dirty_ = GetDirtyRect();
    Turn();
    EXPECT_EQ(capture_.ShotCount(), 1u);
    return capture_.Picture();
  }
  size_t Stained() const {
    const Image& image = *canvas_->sprite->image;
    return static_cast<size_t>(std::count(image.pixels, image.pixels + image.rows * image.stride, kStale));
  }

  SceneNode* canvas_ = nullptr;
  DirtyRect dirty_;
};

TEST_F(CanvasClearTest, OnlyTheReadPartIsClearedAndTheFrameEqualsAWholeClear) {
  const struct {
    int x, y, rotZ;
    bool partly;
  } cases[] = {{0, 0, 0, true}, {40, 30, 0, true}, {-300, -200, 0, true}, {40, 30, 20, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.x << "," << c.y << " turned " << c.rotZ);
    Build(c.x, c.y, c.rotZ);
    Stain();
    const std::vector<uint32_t> shown = DirtyTurn();
    const size_t all = static_cast<size_t>(CanvasImage().rows) * CanvasImage().stride;
    if (c.partly) {
      // The dirty rows (the bottom one is drawn too) and columns, moved by the
      // canvas's place; nothing else.
      const DirtyRect& d = dirty_;
      EXPECT_EQ(Stained(), all - static_cast<size_t>((d.x1 - d.x0) * (d.y1 - d.y0 + 1)));
      auto at = [&](int x, int y) { return CanvasImage().pixels[(y - c.y) * CanvasImage().stride + x - c.x]; };
      EXPECT_EQ(at(d.x0, d.y0), 0u);
      EXPECT_EQ(at(d.x1 - 1, d.y1), 0u);
      EXPECT_EQ(at(d.x1 - 1, d.y1 + 1), kStale);
      EXPECT_EQ(at(d.x1, d.y1), kStale);
      EXPECT_EQ(at(d.x0 - 1, d.y0), kStale);
    } else {
      EXPECT_EQ(Stained(), 0u) << "a turned canvas is cleared whole";
    }
    // The same turn after a whole clear shows the same picture.
    Stain();
    ClearCanvasImages();
    EXPECT_EQ(DirtyTurn(), shown);
    EXPECT_EQ(shown[120 * kFrameWidth + 120] & 0xFFFFFF, 0x204080u) << "the cleared canvas lets the background show";
    RemoveSceneOwner(kFrameOwner);
    ASSERT_TRUE(AddSceneRoot(kFrameOwner));
  }
}

// When the render pass is to draw more than the update pass cleared for (a
// rectangle added in between), the canvas is cleared whole before drawing.
TEST_F(CanvasClearTest, ARectangleGrownAfterTheUpdatePassClearsTheWholeCanvas) {
  Build(0, 0, 0);
  Stain();
  AddDirtyRect(100, 100, 50, 40);
  clock_->Advance(FrameIntervalMs());  // so that presenting does not wait
  {
    SceneLockGuard lock;
    UpdatePass(false);
    EXPECT_GT(Stained(), 0u);
    AddDirtyRect(600, 300, 20, 20);
    RenderPass(false);
  }
  EXPECT_EQ(Stained(), 0u);
  EXPECT_EQ(capture_.PixelAt(610, 310) & 0xFFFFFF, 0x204080u);
}

}  // namespace
}  // namespace orv::test
