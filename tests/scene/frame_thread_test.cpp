/*
 * Runs the real frame thread against the system clock and checks its stopping, its priority, that
 * batches appear whole, and the way a picture takes through SDL. Nodes are built between
 * SuspendFrames(0) and SuspendFrames(1), after which the thread presents them by itself, so the
 * tests wait with short sleeps or deadlines. With the SDL display, Show only stages a picture; it
 * reaches the window when the test's own thread calls PresentStagedFrame.
 */
#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "compositor/presenter_sdl.h"
#include "core/thread_table.h"
#include "frame_fixture.h"

namespace orv::test {
namespace {

// The frame thread with the real clock.
class FrameThreadTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitLockTable();
    SetEngineState(256);
    Engine().skipFlag = 0;
    SetDisplayBackend(&capture_);
    ASSERT_EQ(InitPresenter(), 1);
    // Drops anything shown while the presenter was set up, so that the tests see only later
    // pictures.
    capture_.Reset();
  }
  void TearDown() override {
    // The thread has to be gone before its display and presenter are taken away. A test that
    // already stopped it loses nothing, since a second stop also succeeds.
    StopSceneEngine();
    SetDisplayBackend(nullptr);
    ReleasePresenter();
  }
  CaptureDisplay capture_;
};

using Clock = std::chrono::steady_clock;

TEST_F(FrameThreadTest, StopReturnsPromptlyWhileTheThreadWaits) {
  ASSERT_EQ(StartSceneEngine(), 1);
  EXPECT_TRUE(IsSceneEngineRunning());
  EXPECT_FALSE(IsFrameThreadRunning()) << "frames start suspended";
  EXPECT_EQ(ThreadCount(), 1);
  // Gives the new thread time to enter its wait, so that the stop has to wake it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto start = Clock::now();
  EXPECT_EQ(StopSceneEngine(), 1);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_LT(took, 2500) << "the waiting thread was not woken";
  EXPECT_FALSE(IsSceneEngineRunning());
  EXPECT_EQ(ThreadCount(), 0);
  EXPECT_EQ(StopSceneEngine(), 1) << "stopping twice is harmless";
}

// Threads of this process running at the given nice value.
int ThreadsAtNice(int nice) {
  int count = 0;
  // Linux lists one directory here for each thread of the process, named by the thread's id.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    // getpriority can return -1 as a real nice value, so only errno tells a failure apart, and it
    // must be cleared before each call. A thread that ended since the listing fails and is not
    // counted.
    errno = 0;
    const int value = getpriority(PRIO_PROCESS, static_cast<id_t>(std::stoi(entry.path().filename().string())));
    if (errno == 0 && value == nice) ++count;
  }
  return count;
}

TEST_F(FrameThreadTest, LowPriorityIsAppliedToTheFrameThreadOnly) {
  // Relative to the caller's own priority: the tests may run niced.
  const int base = getpriority(PRIO_PROCESS, 0);
  // 19 is the highest nice value Linux allows, so the expected value is capped there.
  const int low = std::min(base + kBelowNormalNice, 19);
  ASSERT_NE(low, base) << "already at the lowest priority";
  // Other threads may already run at this value, so only the increase is checked.
  const int before = ThreadsAtNice(low);
  EXPECT_TRUE(SetFrameThreadPriority(1)) << "remembered while no frame thread runs";
  ASSERT_EQ(StartSceneEngine(), 1);
  // The start may return before the new thread has its priority, so the count is polled for up to
  // five seconds.
  auto end = Clock::now() + std::chrono::seconds(5);
  while (ThreadsAtNice(low) == before && Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(ThreadsAtNice(low), before + 1);
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), base) << "the calling thread keeps its priority";
  EXPECT_EQ(StopSceneEngine(), 1);
  // The setting outlives the engine, so it is put back to normal for whatever runs next.
  EXPECT_TRUE(SetFrameThreadPriority(0));
}

TEST_F(FrameThreadTest, BatchesAreNeverShownHalfBuilt) {
  ASSERT_EQ(StartSceneEngine(), 1);
  ASSERT_TRUE(AddSceneRoot(kFrameOwner));
  SuspendFrames(1);
  // Each round suspends, builds three nodes slowly, and resumes. Every picture
  // shown must be one of the complete states.
  std::set<uint32_t> complete;
  // The picture without any node is a complete state too, and may be presented before the first
  // batch.
  complete.insert(PixelChecksum(capture_.Picture().data(), kFrameWidth * kFrameHeight));
  const uint32_t colours[3] = {0xFF0000, 0x00FF00, 0x0000FF};
  for (int round = 0; round < 3; ++round) {
    SuspendFrames(0);
    for (int i = 0; i < 3; ++i) {
      std::string name = "r" + std::to_string(round) + "_" + std::to_string(i);
      // The squares lie side by side, the last one from x 800 to 890. The shift gives each round
      // its own shades, for example 0xFF0000 >> 1 = 0x7F8000.
      MakeImageNode(name.c_str(), 100 * i + 300 * round, 0, 90, 90, colours[i] >> round);
      // A thread that ignored the suspension would have time here to present one or two squares of
      // the three.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    SuspendFrames(1);
    // Let some frames run, then note the complete picture of this round.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    // Under the lock the frame thread cannot be halfway through a turn while the checksum is
    // taken.
    SceneLockGuard lock;
    complete.insert(PixelChecksum(FramePicture(), kFrameWidth * kFrameHeight));
  }
  // Stopped first, so that no shot is added while the list is checked.
  StopSceneEngine();
  auto shots = capture_.Shots();
  ASSERT_GE(shots.size(), 3u);
  for (size_t i = 0; i < shots.size(); ++i)
    EXPECT_TRUE(complete.count(shots[i].checksum)) << "present " << i << " shows a half-built batch";
  RemoveSceneOwner(kFrameOwner);
}

// The SDL display: the frame thread stages, the main thread uploads.
TEST_F(FrameThreadTest, SdlDisplayShowsTheFrameBuffer) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("t", 0, 0, kFrameWidth, kFrameHeight, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  ASSERT_TRUE(AttachSdlDisplay(window, true));
  ASSERT_EQ(StartSceneEngine(), 1);
  ASSERT_TRUE(AddSceneRoot(kFrameOwner));
  SuspendFrames(0);
  MakeImageNode("a", 10, 20, 300, 200, 0x3366CC);
  MakeImageNode("b", 500, 300, 200, 200, 0xCC6633);
  SuspendFrames(1);

  std::vector<uint32_t> shown(kFrameWidth * kFrameHeight), frame(kFrameWidth * kFrameHeight);
  bool equal = false;
  auto deadline = Clock::now() + std::chrono::seconds(20);
  while (!equal && Clock::now() < deadline) {
    SDL_Event event;
    // The frame thread announces a staged picture with this event. The timeout lets the loop go on
    // to its checks and its deadline when no event comes.
    if (SDL_WaitEventTimeout(&event, 100) && event.type == PresentEventType()) PresentStagedFrame();
    {
      SceneLockGuard lock;
      std::copy(FramePicture(), FramePicture() + frame.size(), frame.begin());
    }
    // The copy may predate the batch. Pixel (100, 100) lies inside "a" and (600, 400) inside "b",
    // so both must have their colours before a comparison means anything.
    if ((frame[100 * kFrameWidth + 100] & 0xFFFFFF) != 0x3366CC ||
        (frame[400 * kFrameWidth + 600] & 0xFFFFFF) != 0xCC6633)
      continue;
    ASSERT_EQ(SDL_RenderReadPixels(SdlDisplayRenderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, shown.data(),
                                   kFrameWidth * 4),
              0)
        << SDL_GetError();
    equal = true;
    // The top byte is masked off, since only the colours have to agree. A window that lags behind
    // the frame buffer gives another round of the loop.
    for (size_t i = 0; i < shown.size() && equal; ++i) equal = (shown[i] & 0xFFFFFF) == (frame[i] & 0xFFFFFF);
  }
  EXPECT_TRUE(equal) << "the window never showed the frame buffer";
  // The thread stops before the display is detached, and the display goes before the window it
  // draws to.
  StopSceneEngine();
  RemoveSceneOwner(kFrameOwner);
  DetachSdlDisplay();
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The first picture, black, is shown by clearing the window; the texture may
// still hold an older picture, so the first picture drawn afterwards must
// replace all of it, not only its own dirty part.
TEST_F(FrameThreadTest, SdlDisplayBlankPictureLeavesNothingOfTheOldOne) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("t", 0, 0, kFrameWidth, kFrameHeight, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  ASSERT_TRUE(AttachSdlDisplay(window, true));
  // The display is called directly and no frame thread is started, so each step happens in a fixed
  // order.
  DisplayBackend* display = GetDisplayBackend();
  // The part runs from x 100 to 140 and y 50 to 70: pixel (110, 60) is inside it and (500, 300)
  // outside.
  const DirtyRect whole{0, 0, kFrameWidth, kFrameHeight}, part{100, 50, 140, 70};
  std::vector<uint32_t> red(kFrameWidth * kFrameHeight, 0xFFFF0000u), green(red.size(), 0xFF00FF00u);
  std::vector<uint32_t> shown(red.size());
  auto colourAt = [&](int x, int y) {
    EXPECT_EQ(SDL_RenderReadPixels(SdlDisplayRenderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, shown.data(),
                                   kFrameWidth * 4),
              0)
        << SDL_GetError();
    return shown[size_t(y) * kFrameWidth + x] & 0xFFFFFFu;
  };
  display->Show(red.data(), whole);
  PresentStagedFrame();
  EXPECT_EQ(colourAt(500, 300), 0xFF0000u);
  // A green picture is passed on purpose: if it were read, the pixels below would be green instead
  // of black.
  display->ShowBlank(green.data());  // the picture is not read
  PresentStagedFrame();
  EXPECT_EQ(colourAt(500, 300), 0u);
  EXPECT_EQ(colourAt(110, 60), 0u);
  // The picture is green everywhere but only the part is dirty, so outside it the window must show
  // neither this green nor the earlier red.
  display->Show(green.data(), part);
  PresentStagedFrame();
  EXPECT_EQ(colourAt(110, 60), 0x00FF00u);
  EXPECT_EQ(colourAt(500, 300), 0u) << "the picture before the black one came back";
  DetachSdlDisplay();
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace orv::test
