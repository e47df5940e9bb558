// The present operations chosen for the window and for each full-screen
// aspect value, the dirty-rectangle margins they bring, and the display device
// marked lost by a switch of the 4:3 layout until the main loop recovers it.
#include <gtest/gtest.h>

#include "compositor/d3d_device_steps.h"
#include "compositor/display_mode.h"
#include "compositor/presenter.h"
#include "compositor/presenter_capture.h"
#include "core/engine_state.h"
#include "core/tunings.h"

namespace orv {
namespace {

class SelectPresenterTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetEngineState(256);
    Engine().skipFlag = 0;
    SetDisplayBackend(&capture_);
    ASSERT_EQ(InitPresenter(), 1);
    RecoverLostDevice();  // what an earlier switch left
  }
  void TearDown() override {
    SelectPresenter(0);
    Tunings().aspectFixed.store(0);
    SetDisplayBackend(nullptr);
    ReleasePresenter();
  }
  CaptureDisplay capture_;
};

TEST_F(SelectPresenterTest, OperationsByWindowAndAspect) {
  struct Case {
    int fullScreen, aspect;
    void (*present)(const DirtyRect&);
    int pictureRow;
    bool fourThree;
    DirtyRect dirty;  // of AddDirtyRect(1000, 570, 24, 6)
  } cases[] = {
      {0, 2, PresentCopy, 0, false, {1000, 570, 1026, 578}},
      {1, 1, PresentDirect3D, 0, false, {998, 568, 1024, 576}},
      {1, 2, PresentGdiStretch, 0, false, {998, 568, 1024, 576}},
      {1, 3, PresentGdiStretchSmooth, 0, false, {998, 568, 1024, 576}},
      {1, 0, PresentCopy, 96, true, {1000, 570, 1026, 578}},
      {0, 0, PresentCopy, 0, false, {1000, 570, 1026, 578}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "full screen " << c.fullScreen << ", aspect " << c.aspect);
    Tunings().aspectFixed.store(c.aspect);
    ASSERT_EQ(SelectPresenter(c.fullScreen), 1);
    EXPECT_EQ(GetPresenterOps().present, c.present);
    EXPECT_EQ(GetPresenterOps().lockSubWindow, LockSubWindowBuffer);
    EXPECT_EQ(FramePicture(), GetDibSurface().rows[c.pictureRow]);
    int width = 0, height = 0;
    EXPECT_EQ(GetPresenterOps().lock(width, height), GetDibSurface().rows[c.pictureRow]);
    EXPECT_EQ(DisplayModeChanged(), c.fourThree);
    if (!c.fullScreen) EXPECT_EQ(PresenterBitsPerPixel(), 32);
    ClearDirtyRect();
    AddDirtyRect(1000, 570, 24, 6);
    EXPECT_EQ(GetDirtyRect(), c.dirty);
  }
}

// Without a display that draws filtered by itself, mode 1 is not offered.
TEST_F(SelectPresenterTest, NoHardwareInterpolationWithoutAnAcceleratedDisplay) {
  EXPECT_EQ(CreateHardwarePresenter(), 1);
  EXPECT_EQ(HardwareInterpolation(), 0);
}

TEST_F(SelectPresenterTest, FourThreeSwitchMarksTheDeviceLostUntilRecovered) {
  Tunings().aspectFixed.store(0);
  ASSERT_EQ(DeviceLost(), 0);
  SelectPresenter(1);
  EXPECT_EQ(DeviceLost(), 1);
  EXPECT_EQ(RecoverLostDevice(), 1);
  EXPECT_EQ(DeviceLost(), 0);
  // Entering again in the same form changes nothing.
  SelectPresenter(1);
  EXPECT_EQ(DeviceLost(), 0);
  SelectPresenter(0);
  EXPECT_EQ(DeviceLost(), 1);
  RecoverLostDevice();
}

}  // namespace
}  // namespace orv
