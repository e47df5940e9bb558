// A draw that comes after the quit, while the frame thread is still showing its
// last picture: the draw waits for the present, so that nothing writes into the
// frame buffer while it is being copied out.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "frame_fixture.h"
#include "support/engine_fixture.h"

namespace orv {
namespace {

using test::FrameTest;
using test::WaitUntilTrue;

std::atomic<bool> gInShow{false};
std::atomic<int> gClears{0};
std::atomic<int> gClearsDuringShow{0};

// The frame buffer's clear, noting a clear made while the display copies it.
void NotingClear() {
  ++gClears;
  if (gInShow.load()) ++gClearsDuringShow;
  ClearFrameBufferCopy();
}

// A display that holds the first present inside Show until let go, and then
// copies the picture as the real one does.
class HeldDisplay : public DisplayBackend {
public:
  explicit HeldDisplay(CaptureDisplay& capture) : capture_(capture) {}
  void Show(const uint32_t* picture, const DirtyRect& rect) override {
    gInShow = true;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      entered_ = true;
      cv_.notify_all();
      cv_.wait(lock, [&] { return released_; });
    }
    capture_.Show(picture, rect);
    gInShow = false;
  }
  bool Entered() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entered_;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    cv_.notify_all();
  }

private:
  CaptureDisplay& capture_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool entered_ = false, released_ = false;
};

using QuitDrawTest = FrameTest;

TEST_F(QuitDrawTest, ADrawAfterTheQuitWaitsForTheFrameThreadsLastPresent) {
  gInShow = false;
  gClears = 0;
  gClearsDuringShow = 0;
  SceneNode* node = test::MakeImageNode("a", 0, 0, 64, 64, 0x2040C0);
  ASSERT_NE(node, nullptr);
  node->shown = 1;
  PresenterOps ops = WindowPresenterOps();
  ops.clear = NotingClear;
  SetPresenterOps(ops);
  HeldDisplay held(capture_);
  SetDisplayBackend(&held);
  MarkWholeScreenDirty();

  std::thread frame([] { RunFrameTurn(); });  // holds the scene lock up to its present
  ASSERT_TRUE(WaitUntilTrue([&] { return held.Entered(); }));
  const int clearsBefore = gClears.load();
  SignalQuit();
  // A script thread's Draw as it goes on after the quit: the scene lock, then
  // the picture drawn at once.
  std::thread late([] {
    SceneLockGuard lock;
    RenderNow();
  });
  ASSERT_TRUE(WaitUntilTrue([&] { return gClears.load() > clearsBefore || SlotWaiterCount(kSlotScene) == 1; }));
  held.Release();
  frame.join();
  late.join();

  EXPECT_EQ(gClearsDuringShow.load(), 0) << "the frame buffer was cleared while the frame thread showed it";
  EXPECT_GT(gClears.load(), clearsBefore) << "the late draw drew nothing";
  EXPECT_EQ(Pixel(10, 10), 0x2040C0u);
  SetDisplayBackend(&capture_);
  InitEngineEvents();  // the quit is over for the fixture's teardown
}

}  // namespace
}  // namespace orv
