// The frame thread paced by a fake clock that moves like a display's refresh:
// each step of the clock is one refresh, and whatever was presented by then is
// what the refresh shows. A running fade must show a new opacity at every
// refresh, and rise by even steps.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/engine_state.h"
#include "scene/frame_fixture.h"
#include "scene/timed_actions.h"

namespace orv::test {
namespace {

using RealClock = std::chrono::steady_clock;

constexpr int kProbeX = 120, kProbeY = 120;

class FramePacingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLockTable();
    SetEngineState(256);
    Engine().skipFlag = 0;
    Engine().playSpeedIndex = kSpeedNormalIndex;
    scoped_ = std::make_unique<ScopedClock>(&clock_);
    SetDisplayBackend(&capture_);
    ASSERT_EQ(InitPresenter(), 1);
    ASSERT_EQ(StartSceneEngine(), 1);
    ASSERT_TRUE(AddSceneRoot(kFrameOwner));
    capture_.Reset();
  }
  void TearDown() override {
    // The system clock again first: stopping sleeps, and the frame thread
    // leaves its fake wait when the stop signals it.
    scoped_.reset();
    StopSceneEngine();
    RemoveSceneOwner(kFrameOwner);
    SetDisplayBackend(nullptr);
    ReleasePresenter();
  }
  // Real time until the frame thread sleeps in a wait of the fake clock.
  bool WaitFrameThreadAsleep() {
    auto end = RealClock::now() + std::chrono::seconds(20);
    while (clock_.Waiters() == 0) {
      if (RealClock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  int ShownGreen() { return int(capture_.PixelAt(kProbeX, kProbeY) >> 8 & 0xFF); }

  FakeClock clock_{5000};
  std::unique_ptr<ScopedClock> scoped_;
  CaptureDisplay capture_;
};

struct Refresh {
  uint64_t us;
  int largestRise;  // one step of the fade's table is 4 or 5 levels
};

void PrintTo(const Refresh& r, std::ostream* os) { *os << r.us << " us"; }

class FadeRefreshTest : public FramePacingTest, public ::testing::WithParamInterface<Refresh> {};

TEST_P(FadeRefreshTest, EveryRefreshOfAFadeShowsAHigherOpacity) {
  const Refresh c = GetParam();
  ASSERT_NE(MakeImageNode("bg", 0, 0, kFrameWidth, kFrameHeight, 0x000000), nullptr);
  ASSERT_NE(MakeImageNode("spr", 100, 100, 64, 64, 0x00FF00, 1), nullptr);
  ASSERT_EQ(StartFadeAction("", kFrameOwner, nullptr, "spr", 0, "0", ""), 1);
  ASSERT_EQ(StartFadeAction("", kFrameOwner, nullptr, "spr", 1000, "1000", ""), 1);
  // Frames run from here, as in a script's wait (a frame later, so that the
  // picture shown at once is not held back by the pacing).
  clock_.AdvanceUs(16000);
  SuspendFrames(1);

  std::vector<int> shown;
  for (int refresh = 0; refresh < 90 && (shown.empty() || shown.back() < 255); ++refresh) {
    ASSERT_TRUE(WaitFrameThreadAsleep()) << "refresh " << refresh;
    const int green = ShownGreen();
    if (green > 0 || !shown.empty()) shown.push_back(green);
    clock_.AdvanceUs(c.us);
  }
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), 255) << "the fade did not end";
  // 60 steps of 16 ms: no more refreshes than that time holds.
  EXPECT_LE(shown.size(), 1000000u / c.us + 1);
  for (size_t i = 1; i < shown.size(); ++i) {
    EXPECT_GT(shown[i], shown[i - 1]) << "refresh " << i << " showed no new opacity";
    // The fully opaque end is drawn as a plain copy, a little above the blend.
    if (i + 1 < shown.size())
      EXPECT_LE(shown[i] - shown[i - 1], c.largestRise) << "refresh " << i << ": " << ::testing::PrintToString(shown);
  }
}

INSTANTIATE_TEST_SUITE_P(Refreshes, FadeRefreshTest,
                         ::testing::Values(Refresh{16667, 9},  // 60 Hz: now and then two steps at once
                                           Refresh{16000, 5}),  // the engine's own interval: one step each
                         [](const ::testing::TestParamInfo<Refresh>& info) {
                           return "Every" + std::to_string(info.param.us) + "us";
                         });

}  // namespace
}  // namespace orv::test
