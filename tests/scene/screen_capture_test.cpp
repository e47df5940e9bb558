// Screen captures over a scene drawn frame by frame: the frame read back into
// images, the VIDEO and SCENE captures a system screen refreshes (SCENE
// without the hideable nodes), their copies, and the thumbnail sampled from
// SCENE.
#include "scene/screen_capture.h"

#include <gtest/gtest.h>

#include "compositor/image.h"
#include "compositor/image_decoders.h"
#include "compositor/image_loader.h"
#include "compositor/screen_capture.h"
#include "core/settings.h"
#include "scene/frame_fixture.h"
#include "support/temp_dir.h"

namespace orv::test {
namespace {

// A picture in which every pixel says where it is: blue and green hold the
// column, red the row, alpha is 0.
uint32_t Where(int x, int y) { return uint32_t(x & 0xFF) | uint32_t(x >> 8) << 8 | uint32_t(y & 0xFF) << 16 | uint32_t(y >> 8) << 12; }

// An image node that is shown at once.
SceneNode* ShownNode(const char* path, int x, int y, int w, int h, uint32_t colour, int priority = 0) {
  SceneNode* node = MakeImageNode(path, x, y, w, h, colour, priority);
  if (node) node->shown = 1;
  return node;
}

class ScreenCaptureTest : public FrameTest {
 protected:
  void TearDown() override {
    // The hooks are set for the whole program, so they are cleared here for tests that install
    // none, before the base fixture takes its frame down.
    SetImageCaptureHooks(nullptr, nullptr, nullptr);
    FrameTest::TearDown();
  }
  // A full-screen node showing Where() (opaque, so it is copied as it is).
  void MapNode() {
    // The node starts with colour 0 and is then painted through its row table. Where(1023, 575),
    // for one, is 0x3F23FF: column 0x3FF in the low bits, then 0x2 and 0x3F from row 0x23F. The OR
    // supplies the alpha that Where leaves at 0.
    SceneNode* node = ShownNode("map", 0, 0, kFrameWidth, kFrameHeight, 0);
    ASSERT_NE(node, nullptr);
    Image* image = node->sprite->image;
    for (int y = 0; y < kFrameHeight; ++y)
      for (int x = 0; x < kFrameWidth; ++x) image->rowTable[y][x] = Where(x, y) | 0xFF000000u;
  }
  // Takes the pointer by value, so the caller's variable keeps the old address and must not be
  // used afterwards.
  void Release(Image* image) { ReleaseImage(&image); }
};

// Both widths keep all 576 rows; the width argument thins only the columns. At 512, image column x
// comes from frame column 2x, so column 255 holds 510 and column 511 holds 1022. The full capture
// is probed at the odd columns the half one skips, up to 1023.
TEST_F(ScreenCaptureTest, CaptureReadsTheRedrawnFrameWithOpaqueAlpha) {
  MapNode();
  Image* full = CaptureScreenImage(1024, false);
  Image* half = CaptureScreenImage(512, false);
  ASSERT_TRUE(full && half);
  EXPECT_EQ(half->stride, 512);
  EXPECT_EQ(half->width, 512);
  EXPECT_EQ(half->rows, 576);
  EXPECT_EQ(half->format, ImageFormatCapture);
  for (int y : {0, 1, 300, 575})
    for (int x : {0, 1, 255, 511}) {
      EXPECT_EQ(half->rowTable[y][x], Where(2 * x, y) | 0xFF000000u) << x << "," << y;
      EXPECT_EQ(full->rowTable[y][2 * x + 1], Where(2 * x + 1, y) | 0xFF000000u);
    }
  EXPECT_FALSE(FramesHeldByCapture()) << "the frames run again after the capture";
  Release(full);
  Release(half);
  // A width of zero or less gives null, so there is nothing to release.
  EXPECT_EQ(CaptureScreenImage(0, false), nullptr);
  EXPECT_EQ(CaptureScreenImage(-4, false), nullptr);
}

TEST_F(ScreenCaptureTest, DuringALoadTheFrameIsReadAsItStands) {
  ShownNode("red", 0, 0, 64, 64, 0xFF0000);
  // State 514 is the load of this test. The picture is then overwritten by hand while the red node
  // still covers (10, 10): a redraw would bring 0xFF0000 back there, whereas the untouched frame
  // gives 0x0A000A.
  SetEngineState(514);
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x) FramePicture()[size_t(y) * kFrameWidth + x] = Where(x, y);
  Image* image = CaptureScreenImage(1024, false);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->rowTable[10][10], Where(10, 10) | 0xFF000000u) << "not redrawn, alpha 255";
  EXPECT_EQ(image->rowTable[575][1023], Where(1023, 575) | 0xFF000000u);
  Release(image);
}

TEST_F(ScreenCaptureTest, RecaptureSamplesAnyImageSizeBothWays) {
  MapNode();
  Image* image = NewCaptureImage(100, 50);
  ASSERT_NE(image, nullptr);
  {
    SceneLockGuard lock;
    ASSERT_EQ(RecaptureScreenImage(image, false), 1);
  }
  // Source positions are 16.16 fixed point, and the step is cut to a whole number before it is
  // multiplied. For 100 columns it is 0x4000000 / 100 = 671088, so column 50 reads 33554400 >> 16
  // = 511, not 512, and column 99 reads 1013. Row 25 of 50 reads 287 in the same way.
  for (int r : {0, 1, 25, 49})
    for (int c : {0, 1, 50, 99})
      EXPECT_EQ(image->rowTable[r][c], Where((c * (0x4000000 / 100)) >> 16, (r * (0x2400000 / 50)) >> 16) | 0xFF000000u);
  Release(image);
  EXPECT_EQ(RecaptureScreenImage(nullptr, false), 0);
  EXPECT_EQ(NewCaptureImage(0, 10), nullptr);
  EXPECT_EQ(NewCaptureImage(10, -1), nullptr);
}

TEST_F(ScreenCaptureTest, SystemScreenCapturesKeepOrLeaveOutHideableNodes) {
  // LoadImageByName reaches the screen captures through these hooks, so they must be in place
  // before it is asked for SCENE or VIDEO.
  SetImageCaptureHooks(CaptureScreenNow, CopyVideoCapture, CopySceneCapture);
  ShownNode("bg", 0, 0, kFrameWidth, kFrameHeight, 0x000080);
  // Priority 1 puts the green square over the background. It covers 100 to 149 both ways, so the
  // pixel at (120, 120) tells whether it was drawn.
  SceneNode* hide = ShownNode("hide", 100, 100, 50, 50, 0x00FF00, 1);
  hide->hideable = 1;
  EXPECT_EQ(KeptCaptureImage(KeptCapture::kScene), nullptr);
  // Before any system screen opened, "SCENE" is a capture of the whole picture.
  Image* early = LoadImageByName("SCENE");
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(early->rowTable[120][120], 0xFF00FF00u);
  Release(early);

  {
    SceneLockGuard lock;
    ASSERT_EQ(RefreshCaptureImages(), 1);
  }
  Image* video = KeptCaptureImage(KeptCapture::kVideo);
  Image* scene = KeptCaptureImage(KeptCapture::kScene);
  ASSERT_TRUE(video && scene);
  EXPECT_EQ(video->rowTable[120][120], 0xFF00FF00u) << "VIDEO shows every node";
  EXPECT_EQ(scene->rowTable[120][120], 0xFF000080u) << "SCENE leaves the hideable node out";
  EXPECT_EQ(scene->rowTable[10][10], 0xFF000080u);

  // The copies handed out belong to the caller.
  Image* videoCopy = LoadImageByName("VIDEO");
  Image* sceneCopy = LoadImageByName("SCENE");
  ASSERT_TRUE(videoCopy && sceneCopy);
  EXPECT_NE(videoCopy, video);
  EXPECT_EQ(videoCopy->format, ImageFormatCapture);
  EXPECT_EQ(videoCopy->rowTable[120][120], 0xFF00FF00u);
  EXPECT_EQ(sceneCopy->rowTable[120][120], 0xFF000080u);
  // Only the copies are released; the kept images are not the test's to free and are read again
  // below.
  Release(videoCopy);
  Release(sceneCopy);

  // A second system screen refills the same images.
  {
    SceneLockGuard lock;
    // The position is held by the node, its sprite and the sprite's geometry, so a move by hand
    // has to change all three. The square then covers columns 300 to 349 of the same rows.
    hide->x = hide->sprite->x = 300;
    UpdateSpriteTransform(hide->sprite->geometry, nullptr, kScreenRows, 300, 100);
    ASSERT_EQ(RefreshCaptureImages(), 1);
  }
  // Since the addresses stay the same, the pointers fetched before the second refresh are still
  // good, and the pixel checks read the new picture through them.
  EXPECT_EQ(KeptCaptureImage(KeptCapture::kVideo), video);
  EXPECT_EQ(KeptCaptureImage(KeptCapture::kScene), scene);
  EXPECT_EQ(video->rowTable[120][120], 0xFF000080u);
  EXPECT_EQ(video->rowTable[120][320], 0xFF00FF00u);

  // The presenter lets both go with itself.
  ReleasePresenter();
  // From here on the local pointers to the kept images are stale; only the lookups may be asked.
  EXPECT_EQ(KeptCaptureImage(KeptCapture::kVideo), nullptr);
  EXPECT_EQ(KeptCaptureImage(KeptCapture::kScene), nullptr);
  EXPECT_EQ(CopyVideoCapture(), nullptr);
}

TEST_F(ScreenCaptureTest, ThumbnailSamplesTheSceneCapture) {
  EXPECT_EQ(CaptureThumbnail(100, 75), nullptr) << "no SCENE capture yet";
  Image* synthetic = NewCaptureImage(kFrameWidth, kFrameHeight);
  ASSERT_NE(synthetic, nullptr);
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x) synthetic->rowTable[y][x] = Where(x, y);
  {
    SceneLockGuard lock;
    // The kept slot takes the image over, so the test does not release it. Its alpha is 0
    // throughout, which shows that the thumbnail sets 255 itself.
    KeepCaptureImage(KeptCapture::kScene, synthetic);
  }
  for (auto size : {std::pair{100, 75}, std::pair{160, 90}, std::pair{1024, 576}, std::pair{1, 1}}) {
    const int w = size.first, h = size.second;
    Image* thumb = CaptureThumbnail(w, h);
    ASSERT_NE(thumb, nullptr) << w << "x" << h;
    EXPECT_EQ(thumb->stride, w);
    EXPECT_EQ(thumb->rows, h);
    EXPECT_EQ(thumb->format, ImageFormatCapture);
    // Mismatches are counted, so a broken sampler reports once per size and not up to 589,824
    // times.
    int wrong = 0;
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        // The same truncated 16.16 step as for a recapture: at 160 x 90 both steps are 419430, so
        // the last pixel (159, 89) reads column 1017 and row 569. At 1 x 1 only the top left pixel
        // is read.
        const int64_t sx = (int64_t(c) * (0x4000000 / w)) >> 16, sy = (int64_t(r) * (0x2400000 / h)) >> 16;
        wrong += thumb->rowTable[r][c] != (Where(int(sx), int(sy)) | 0xFF000000u);
      }
    EXPECT_EQ(wrong, 0) << w << "x" << h;
    Release(thumb);
  }
  // 1024 x 576 is the largest size accepted; one more either way, zero or a negative side gives
  // null.
  for (auto size : {std::pair{1025, 10}, std::pair{10, 577}, std::pair{0, 10}, std::pair{10, 0}, std::pair{-1, 5}})
    EXPECT_EQ(CaptureThumbnail(size.first, size.second), nullptr) << size.first << "x" << size.second;
}

TEST_F(ScreenCaptureTest, WriteImageWritesTheScreenOnlyInsideTheGameAndSaveFolders) {
  test::TempGameDir game;
  test::TempDir save, elsewhere;
  SetSaveFolder(save.path());
  SetImageCaptureHooks(CaptureScreenNow, CopyVideoCapture, CopySceneCapture);
  MapNode();
  ASSERT_EQ(WriteScreenImage("shot.kvf"), 1);
  // The file is a 26-byte header and four bytes per pixel, 2,359,322 bytes in all. The relative
  // name lands in the game folder.
  EXPECT_EQ(test::ReadFileBytes(game.Path("shot.kvf")).size(), 26u + 1024u * 576u * 4u);
  Image* shot = ReadRawImage("shot.kvf");
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->format, ImageFormatCapture);
  EXPECT_EQ(shot->stride, 1024);
  EXPECT_EQ(shot->width, 1024);
  EXPECT_EQ(shot->rows, 576);
  EXPECT_EQ(shot->height, 576);
  int wrong = 0;
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x) wrong += shot->rowTable[y][x] != (Where(x, y) | 0xFF000000u);
  EXPECT_EQ(wrong, 0);
  Release(shot);
  EXPECT_EQ(WriteScreenImage(save.path() + "\\shot.kvf"), 1) << "under the save folder";
  EXPECT_TRUE(save.Exists("shot.kvf"));

  // A relative path climbing out, an absolute path in a third folder and a name of 300 characters
  // are each refused with 0.
  for (const std::string& name : {std::string("../x.kvf"), elsewhere.path() + "/x.kvf", std::string(300, 'x')})
    EXPECT_EQ(WriteScreenImage(name), 0) << name;
  // A refusal must also leave no file behind, which the return value alone would not show.
  EXPECT_FALSE(game.Exists("../x.kvf"));
  EXPECT_FALSE(elsewhere.Exists("x.kvf"));
  // The save folder is a global setting and would otherwise go on naming a temporary directory.
  SetSaveFolder("");
}

}  // namespace
}  // namespace orv::test
