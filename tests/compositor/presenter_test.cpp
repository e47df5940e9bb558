/*
 * Tests how a drawn frame reaches the display. Drawing locks or clears the frame, AddDirtyRect
 * grows a union of the changed parts, and PresentFrame keeps to the frame interval, hands the
 * clamped union to the backend and empties it. The capture backend records what it is shown, so
 * the tests count shots and compare pixels. Engine state, play speed, presenter operations and the
 * backend are global, which is why the fixture sets them before a test and restores them after it.
 */
#include "compositor/presenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "compositor/presenter_capture.h"
#include "core/engine_state.h"
#include "core/thread_table.h"
#include "platform/event.h"
#include "platform/clock.h"

namespace orv {
namespace {

// A presenter with the window operations and a capture backend.
class PresenterTest : public ::testing::Test {
protected:
  // The backend is set before InitPresenter because the start already shows one picture. Reset
  // then drops that shot, so the counts below begin at zero.
  void SetUp() override {
    SetEngineState(256);
    Engine().skipFlag = 0;
    SetPlaySpeed(kSpeedNormalIndex);
    SetDisplayBackend(&capture_);
    ASSERT_EQ(InitPresenter(), 1);
    capture_.Reset();
  }
  // capture_ ends with the fixture, so the global backend pointer must be cleared here along with
  // the speed, flag and operations a test may have changed.
  void TearDown() override {
    Engine().skipFlag = 0;
    SetPlaySpeed(kSpeedNormalIndex);
    SetPresenterOps(WindowPresenterOps());
    SetDisplayBackend(nullptr);
    ReleasePresenter();
  }
  CaptureDisplay capture_;
};

// Only its address matters: a present operation other than the plain copy makes AddDirtyRect use
// the scaler margins.
void FakeScaler(const DirtyRect&) {}

TEST_F(PresenterTest, DirtyRectangleUnion) {
  // The plain copy adds 2 to the right and bottom after every union, so the same rectangle added
  // twice ends at 1028, not 1026. In the third case max(17, -2) + 2 gives 19 and max(27, 32) + 2
  // gives 34. A scaler widens by 2 to the left and top and by 4 to the right and bottom, clamped
  // to the picture. The skip flag makes the whole picture dirty.
  struct Case {
    bool scaler, skip;
    std::vector<std::array<int32_t, 4>> adds;
    DirtyRect expected;
  } cases[] = {
      {false, false, {{1000, 570, 24, 6}}, {1000, 570, 1026, 578}},
      {false, false, {{1000, 570, 24, 6}, {1000, 570, 24, 6}}, {1000, 570, 1028, 580}},
      {false, false, {{10, 20, 5, 5}, {-4, 30, 2, 2}}, {-4, 20, 19, 34}},
      {true, false, {{1000, 570, 24, 6}}, {998, 568, 1024, 576}},
      {true, false, {{0, 0, 10, 10}}, {0, 0, 14, 14}},
      {false, true, {{5, 5, 1, 1}}, {0, 0, 1024, 576}},
  };
  for (const Case& c : cases) {
    ClearDirtyRect();
    if (c.scaler) {
      PresenterOps ops = WindowPresenterOps();
      ops.present = FakeScaler;
      SetPresenterOps(ops);
    }
    Engine().skipFlag = c.skip;
    for (auto& a : c.adds) AddDirtyRect(a[0], a[1], a[2], a[3]);
    DirtyRect d = GetDirtyRect();
    EXPECT_EQ(d, c.expected) << d.x0 << "," << d.y0 << "," << d.x1 << "," << d.y1;
    EXPECT_EQ(IsPlainCopyPresenter(), !c.scaler);
    SetPresenterOps(WindowPresenterOps());
    Engine().skipFlag = 0;
  }
}

TEST_F(PresenterTest, PresentCopiesTheDirtyPartClampedToThePicture) {
  FrameLock lock = LockFrameBuffer();
  ASSERT_NE(lock.pixels, nullptr);
  EXPECT_EQ(lock.width, 1024);
  EXPECT_EQ(lock.height, 576);
  EXPECT_EQ(GetDibSurface().rows.size(), 770u);
  // The filled area is larger than the dirty rectangle, so the zeros expected at row 569 and
  // column 999 prove that those pixels were left out, not that they were never drawn.
  for (int y = 560; y < 576; ++y)
    for (int x = 990; x < 1024; ++x) lock.pixels[y * kFrameWidth + x] = 0xFF000000u | (y << 8) | x;
  UnlockFrameBuffer();
  AddDirtyRect(1000, 570, 24, 6);
  PresentFrame(true);

  auto shots = capture_.Shots();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].rect, (DirtyRect{1000, 570, 1024, 576})) << "rows 570..575 only";
  EXPECT_TRUE(IsDirtyRectEmpty());
  EXPECT_FALSE(FrameChanged());
  auto shown = capture_.Picture();
  EXPECT_EQ(shown[570 * kFrameWidth + 1000], lock.pixels[570 * kFrameWidth + 1000]);
  EXPECT_EQ(shown[575 * kFrameWidth + 1023], lock.pixels[575 * kFrameWidth + 1023]);
  EXPECT_EQ(shown[569 * kFrameWidth + 1000], 0u) << "outside the rectangle";
  EXPECT_EQ(shown[570 * kFrameWidth + 999], 0u);
}

TEST_F(PresenterTest, PresentOnlyInPlayingStatesUnlessForced) {
  SetEngineState(513);
  // Clearing counts as drawing. Without it the forced present below would find an unchanged frame
  // and show nothing.
  ClearFrameBuffer();
  AddDirtyRect(0, 0, 8, 8);
  EXPECT_EQ(PresentFrame(false), 0);
  EXPECT_EQ(capture_.ShotCount(), 0u);
  EXPECT_FALSE(IsDirtyRectEmpty()) << "the union is kept";
  PresentFrame(true);
  EXPECT_EQ(capture_.ShotCount(), 1u);
  EXPECT_TRUE(IsDirtyRectEmpty());

  // Nothing drawn since: the rectangle is emptied without showing anything.
  SetEngineState(400);
  AddDirtyRect(0, 0, 8, 8);
  PresentFrame(false);
  EXPECT_EQ(capture_.ShotCount(), 1u);
  EXPECT_TRUE(IsDirtyRectEmpty());
  // An empty rectangle shows nothing even when the frame changed.
  ClearFrameBuffer();
  PresentFrame(false);
  EXPECT_EQ(capture_.ShotCount(), 1u);
}

TEST_F(PresenterTest, PacingWaitsTheRestOfTheIntervalScaledBySpeed) {
  FakeClock clock(1000);
  ScopedClock scoped(&clock);
  // The wait is the interval divided by the speed, less the time already taken: 16 - 10 = 6 at
  // normal speed, 8 - 10 gives 0 at double speed, 32 - 2 = 30 at half speed. Skipping returns -1
  // without waiting.
  struct Case {
    int speedIndex;
    bool skip;
    uint32_t frameTook;
    int expected;
  } cases[] = {{kSpeedNormalIndex, false, 10, 6}, {5 /* 2.0 */, false, 10, 0}, {kSpeedNormalIndex, false, 40, 0},
               {kSpeedNormalIndex, true, 0, -1}, {1 /* 0.5 */, false, 2, 30}};
  EXPECT_EQ(FrameIntervalMs(), 16);
  EXPECT_EQ(FrameRate(), 60.0);
  for (const Case& c : cases) {
    SetPlaySpeed(c.speedIndex);
    Engine().skipFlag = c.skip;
    ResetFrameClock();
    clock.Advance(c.frameTook);
    std::atomic<int> result{-100};
    // PresentFrame blocks on the fake clock, so it runs in its own thread while this one advances
    // the time. The start value -100 is no expected result and shows that the call has not
    // returned yet.
    std::thread frame([&] { result = PresentFrame(true); });
    if (c.expected > 0) {
      while (clock.Waiters() == 0) std::this_thread::yield();
      EXPECT_EQ(result.load(), -100) << "returned before the interval ended";
      clock.Advance(c.expected);
    }
    frame.join();
    EXPECT_EQ(result.load(), c.expected) << "speed " << c.speedIndex << " took " << c.frameTook;
  }
}

TEST_F(PresenterTest, TheFirstPictureIsShownWithoutAPacingWait) {
  // SetUp has already started the presenter, so it is released to make the start happen again
  // under the fake clock.
  ReleasePresenter();
  capture_.Reset();
  FakeClock clock(1000);
  ScopedClock scoped(&clock);
  std::atomic<bool> done{false};
  std::thread start([&] {
    InitPresenter();
    done = true;
  });
  while (!done && clock.Waiters() == 0) std::this_thread::yield();
  const bool paced = !done;
  // A start that does wait must still be released, or join would hang and the failure would never
  // be reported.
  if (paced) clock.Advance(FrameIntervalMs());  // let it finish
  start.join();
  EXPECT_FALSE(paced) << "the start waited for a frame interval";
  EXPECT_EQ(capture_.ShotCount(), 1u);
}

TEST_F(PresenterTest, ADirtyPartClearLeavesTheRestOfThePicture) {
  uint32_t* picture = FramePicture();
  std::fill(picture, picture + kFrameWidth * kFrameHeight, 0x11223344u);
  ClearDirtyRect();
  AddDirtyRect(100, 50, 200, 30);  // columns 100..301, rows 50..82 with the union's widening
  ClearFrameBufferDirtyPart();
  // The union is {100, 50, 302, 82}. Column 302 is outside the clear, while row 82 still belongs
  // to it.
  struct Case {
    int x, y;
    uint32_t expected;
  } cases[] = {{100, 50, 0}, {301, 82, 0}, {200, 60, 0}, {99, 60, 0x11223344u}, {302, 60, 0x11223344u},
               {200, 49, 0x11223344u}, {200, 83, 0x11223344u}, {0, 0, 0x11223344u}};
  for (const Case& c : cases) EXPECT_EQ(picture[c.y * kFrameWidth + c.x], c.expected) << c.x << "," << c.y;
  // A display mode with its own clear operation clears through it.
  static int clears = 0;
  PresenterOps ops = WindowPresenterOps();
  ops.clear = [] { ++clears; };
  SetPresenterOps(ops);
  ClearFrameBufferDirtyPart();
  EXPECT_EQ(clears, 1);
}

TEST_F(PresenterTest, CaptureWritesAPng) {
  FrameLock lock = LockFrameBuffer();
  lock.pixels[0] = 0xFF102030u;
  AddDirtyRect(0, 0, 1, 1);
  PresentFrame(true);
  // mkdtemp writes the final name into this array, so it must be writable and not a string
  // literal.
  char dir[] = "/tmp/orv_presenter_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/frame.png";
  EXPECT_TRUE(capture_.WritePng(path));
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char sig[8] = {};
  EXPECT_EQ(fread(sig, 1, 8, f), 8u);
  fclose(f);
  EXPECT_EQ(sig[1], 'P');
  remove(path.c_str());
  rmdir(dir);
  EXPECT_NE(capture_.Shots()[0].checksum, PixelChecksum(std::vector<uint32_t>(1024 * 576).data(), 1024 * 576));
}

// The shutdown releases the presenter after it stopped the threads; one that
// did not end may still draw into the frame, which therefore stays.
TEST_F(PresenterTest, ReleaseKeepsTheFrameWhileAnEngineThreadStillRuns) {
  uint32_t* picture = FramePicture();
  Event release(EventKind::kManualReset, false);
  // The thread does nothing but wait on the event, so it counts as running until release.Set().
  ThreadHandle thread = StartThread(1, [](void* e) { static_cast<Event*>(e)->Wait(kWaitInfinite); }, &release);
  ASSERT_NE(thread, kNoThread);
  EXPECT_EQ(ReleasePresenter(), 1);
  EXPECT_TRUE(IsPresenterReady());
  picture[0] = 0x01020304;  // the late draw still has its frame
  EXPECT_EQ(FramePicture(), picture);
  release.Set();
  ASSERT_TRUE(ThreadEndedEvent(thread)->Wait(20000));
  // Once the thread is closed the second ReleasePresenter can really free the frame; the first one
  // also returned 1 but kept it.
  CloseThread(thread);  // joins it
  EXPECT_EQ(ReleasePresenter(), 1);
  EXPECT_FALSE(IsPresenterReady());
}

}  // namespace
}  // namespace orv
