// The load step of the main loop: the loading image faded in and out around
// the load, each step presented; the cursor, the pause, the scene finished,
// the restored script thread let go, the slot deleted only after a completed
// load, and the return to state 256.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "compositor/blend_workers.h"
#include "compositor/presenter.h"
#include "core/cursor_state.h"
#include "core/engine_state.h"
#include "core/game_window.h"
#include "core/thread_table.h"
#include "core/variable_store.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "save/load_game_step.h"
#include "script/script_context.h"
#include "support/engine_fixture.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

// What the step did, in order: "show", "sleep N", "load", "delete N", "clear".
std::vector<std::string>* g_log = nullptr;

// A clock whose sleeps return at once (moving the time on) and are logged.
class LoggingClock : public FakeClock {
 public:
  LoggingClock() : FakeClock(1000, true) {}
  void Sleep(uint32_t ms) override {
    g_log->push_back("sleep " + std::to_string(ms));
    FakeClock::Sleep(ms);
  }
};

// The image: 400x100, red 200 (an opaque PNG, drawn by the opacity kernel
// with the opacity as weight).
constexpr int kImageW = 400, kImageH = 100;
constexpr unsigned kImageRed = 200;

// Keeps, for each present, the rectangle and the probes that tell where the
// image stands and at which opacity it was drawn.
class ProbeDisplay : public DisplayBackend {
 public:
  struct Shot {
    DirtyRect rect;
    unsigned red;  // at the image's centre
    bool placedAt312x238;
  };
  void Show(const uint32_t* picture, const DirtyRect& rect) override {
    auto red = [&](int x, int y) { return (picture[y * kFrameWidth + x] >> 16) & 0xFF; };
    const bool inside = red(312, 238) != 0 && red(711, 337) != 0;
    const bool outside = red(311, 238) == 0 && red(312, 237) == 0 && red(712, 337) == 0 && red(711, 338) == 0;
    shots.push_back({rect, red(512, 288), inside && outside});
    g_log->push_back("show");
  }
  std::vector<Shot> shots;
};

struct Observed {
  int32_t cursorAtLoad = 0;
  size_t pendingAtLoad = 99;
  int32_t stateAtLoad = 0;
};

int g_loadResult = 1;
bool g_deleteAfterLoad = false;
Observed g_observed;
std::shared_ptr<InMemoryMessageSource> g_source;
ThreadHandle g_scriptThread = kNoThread;
std::atomic<int> g_scriptRan{0};

void ScriptThreadStandIn(void*) { g_scriptRan.store(1); }

// The load as the step sees it: engine state 514, the script thread of the
// restored chain held at its start gate; a failure shows its message and
// quits before it returns.
int FakeLoadGame() {
  g_log->push_back("load");
  g_observed = {GetCurrentCursorId(), g_source->Pending(), Engine().state.load()};
  SetEngineState(kStateLoading);
  g_scriptThread = StartThread(0, ScriptThreadStandIn, nullptr);
  GetScriptRuntime().normalChain.thread = g_scriptThread;
  if (g_loadResult == 0) SignalQuit();
  return g_loadResult;
}
int FakePendingSlot() { return 7; }
bool FakeDeleteAfterLoad() { return g_deleteAfterLoad; }
int FakeDeleteSlot(int slot) {
  g_log->push_back("delete " + std::to_string(slot));
  return 1;
}
void FakeClearRequest() { g_log->push_back("clear"); }

constexpr LoadStepRoutines kFakes{FakeLoadGame, FakePendingSlot, FakeDeleteAfterLoad, FakeDeleteSlot,
                                  FakeClearRequest};

class LoadStepTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    g_log = &log;
    g_loadResult = 1;
    g_deleteAfterLoad = false;
    g_observed = {};
    g_scriptRan.store(0);
    g_scriptThread = kNoThread;
    clock = std::make_unique<LoggingClock>();
    SetClockForTesting(clock.get());
    ClearGlobalVariables();
    ClearLocalVariables();
    CreateCursorState(&cursor);
    g_source = std::make_shared<InMemoryMessageSource>();
    InstallMessageSource(g_source);
    SetBlendWorkerCount(1);
    SetDisplayBackend(&display);
    ASSERT_EQ(InitPresenter(), 1);
    SetFramePacing(false);  // the fake clock is never stepped by a pacing wait
    display.shots.clear();
    log.clear();
    SetEngineState(kStateRunning);
    SetEngineState(kStateLoadRequested);
  }
  void TearDown() override {
    StopAllThreads();
    GetScriptRuntime().normalChain.thread = kNoThread;
    SetFramePacing(true);
    SetDisplayBackend(nullptr);
    ReleasePresenter();
    InstallMessageSource(nullptr);
    g_source.reset();
    ReleaseCursorState();
    ClearGlobalVariables();
    ClearLocalVariables();
    SetClockForTesting(nullptr);
    g_log = nullptr;
    EngineTest::TearDown();
  }
  void WriteLoadingImage() {
    game.Write("sys/load.png", test::MakePng(kImageW, kImageH, 2, 8, false,
                                             [](int, int, int c) { return c == 0 ? kImageRed : 60u; }));
    SetVariableText("#SYSTEM_loading_image", "sys\\load.png");
  }
  std::vector<std::string> Expected(bool withImage, bool loaded) const {
    std::vector<std::string> e{"show"};
    auto fade = [&] {
      for (int i = 0; i < 16; ++i) e.insert(e.end(), {"show", "sleep 16"});
    };
    if (withImage) fade();
    e.push_back("load");
    if (withImage) {
      fade();
      e.push_back("show");
    }
    e.push_back("sleep 300");
    if (loaded && g_deleteAfterLoad) e.push_back("delete 7");
    e.push_back("clear");
    return e;
  }

  test::TempGameDir game;
  std::vector<std::string> log;
  std::unique_ptr<LoggingClock> clock;
  CursorState cursor;
  ProbeDisplay display;
};

TEST_F(LoadStepTest, TheImageFadesInAndOutAroundTheLoadAtTheCentre) {
  WriteLoadingImage();
  LoadGameWithLoadingImage(kFakes);

  ASSERT_EQ(log, Expected(true, true));
  ASSERT_EQ(display.shots.size(), 34u);
  const DirtyRect whole{0, 0, kFrameWidth, kFrameHeight};
  EXPECT_EQ(display.shots.front().rect, whole) << "the screen is cleared whole first";
  EXPECT_EQ(display.shots.front().red, 0u);
  EXPECT_EQ(display.shots.back().rect, whole) << "and whole again once the image is gone";
  EXPECT_EQ(display.shots.back().red, 0u);
  // Fade in at 0, 16, ..., 240, fade out at 255, 239, ..., 15: the opacity
  // kernel weighs the image's red by the opacity, 255 draws it as it is.
  for (int i = 0; i < 16; ++i) {
    const unsigned in = kImageRed * (i * 16) / 256;
    const unsigned out = i == 0 ? kImageRed : kImageRed * (255 - i * 16) / 256;
    const ProbeDisplay::Shot& a = display.shots[1 + i];
    const ProbeDisplay::Shot& b = display.shots[17 + i];
    EXPECT_EQ(a.red, in) << "fade-in step " << i;
    EXPECT_EQ(b.red, out) << "fade-out step " << i;
    if (i > 0) {
      EXPECT_TRUE(a.placedAt312x238) << "step " << i << ": 400x100 at (312, 238)";
    }
    EXPECT_TRUE(b.placedAt312x238) << "step " << i;
    // Only the image's box is presented (widened by 2 as every dirty box).
    EXPECT_EQ(a.rect, (DirtyRect{312, 238, 714, 340})) << i;
  }
  EXPECT_EQ(g_observed.cursorAtLoad, IDC_WAIT);
  EXPECT_EQ(g_observed.pendingAtLoad, 0u) << "the cursor change was served before the load";
  EXPECT_EQ(g_observed.stateAtLoad, kStateLoadRequested);
  EXPECT_EQ(GetCurrentCursorId(), IDC_ARROW);
  EXPECT_EQ(Engine().state.load(), kStateRunning);
  EXPECT_EQ(Engine().previousState.load(), kStateLoading);
  EXPECT_EQ(CurrentInputMode(), InputModeGame);
}

TEST_F(LoadStepTest, TheImageStandsWhereItsVariablesSay) {
  WriteLoadingImage();
  SetVariableNumber("#SYSTEM_loading_image_x", 0);
  SetVariableNumber("#SYSTEM_loading_image_y", -50);
  LoadGameWithLoadingImage(kFakes);
  ASSERT_EQ(display.shots.size(), 34u);
  // The box is cut to the screen; the image's lower half shows at the top.
  EXPECT_EQ(display.shots[16].rect, (DirtyRect{0, 0, 402, 52}));
  EXPECT_FALSE(display.shots[16].placedAt312x238);
}

TEST_F(LoadStepTest, WithoutAnImageTheLoadClearsWaitsAndReturnsToTheGame) {
  struct Case {
    const char* what;
    bool setVariable;
  };
  for (const Case& c : {Case{"no variable", false}, Case{"an image that does not load", true}}) {
    SCOPED_TRACE(c.what);
    if (c.setVariable) SetVariableText("#SYSTEM_loading_image", "sys\\missing.png");
    log.clear();
    display.shots.clear();
    SetEngineState(kStateLoadRequested);
    const uint32_t start = NowMs();
    LoadGameWithLoadingImage(kFakes);
    EXPECT_EQ(log, Expected(false, true));
    EXPECT_EQ(NowMs() - start, 300u);
    ASSERT_EQ(display.shots.size(), 1u);
    EXPECT_EQ(display.shots[0].rect, (DirtyRect{0, 0, kFrameWidth, kFrameHeight}));
    EXPECT_EQ(g_observed.cursorAtLoad, IDC_WAIT);
    EXPECT_EQ(GetCurrentCursorId(), IDC_ARROW);
    EXPECT_EQ(Engine().state.load(), kStateRunning);
    EXPECT_EQ(CurrentInputMode(), InputModeGame);
    StopAllThreads();
  }
}

TEST_F(LoadStepTest, OnlyACompletedLoadResumesTheScriptAndDeletesTheSlot) {
  struct Case {
    int result;
    bool deleteAfterLoad;
  };
  for (const Case& c : {Case{1, true}, Case{1, false}, Case{0, true}}) {
    SCOPED_TRACE(testing::Message() << "load " << c.result << ", delete " << c.deleteAfterLoad);
    test::ResetEngineForTest();
    SetEngineState(kStateRunning);
    SetEngineState(kStateLoadRequested);
    SetVariableNumber("$SYSTEM_save_lock", 1);
    g_loadResult = c.result;
    g_deleteAfterLoad = c.deleteAfterLoad;
    g_scriptRan.store(0);
    log.clear();
    LoadGameWithLoadingImage(kFakes);
    EXPECT_EQ(log, Expected(false, c.result == 1));
    if (c.result == 1) {
      EXPECT_TRUE(test::WaitUntilTrue([] { return g_scriptRan.load() == 1; })) << "the script thread runs";
      EXPECT_EQ(FindVariable("$SYSTEM_save_lock")->value, 0) << "the menu flags are reset";
      EXPECT_EQ(Engine().state.load(), kStateRunning);
    } else {
      EXPECT_EQ(GetThreadState(g_scriptThread), kThreadSuspended) << "nothing runs the game on";
      EXPECT_EQ(g_scriptRan.load(), 0);
      EXPECT_EQ(FindVariable("$SYSTEM_save_lock")->value, 1);
      EXPECT_EQ(Engine().state.load(), kStateLoading) << "the quitting game stays where the load left it";
    }
    StopAllThreads();
  }
}

}  // namespace
}  // namespace orv
