/*
 * Checks the order of the program's step chains and how the startup, main loop, restart and
 * shutdown code runs them, then starts and stops the engine for real. The chain tests overwrite
 * the steps' run functions in place with recorders that log the step's name and return 1, or 0 for
 * the one step chosen to fail. The log is then compared with the expected name lists. The fixture
 * must copy the chains before installing the recorders and put them back afterwards, because the
 * last two tests call the engine's own start and stop.
 */
#include "app/startup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/cursor_state.h"
#include "core/engine_state.h"
#include "core/preload_table.h"
#include "core/thread_table.h"
#include "core/tunings.h"
#include "platform/event.h"
#include "platform/message_box.h"
#include "platform/single_instance.h"
#include "platform/string_table.h"
#include "scene/node_tree.h"
#include "core/scene_lock.h"
#include "scene/scene_root.h"
#include "support/engine_fixture.h"
#include "support/image_fixtures.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using Names = std::vector<std::string>;

const Names kStartup = {"StartEngine",        "InitTrigTables", "BuildLumaTables",       "LoadMenuBar",
                        "ResetWindowHandlers", "CreateGameWindow", "CreateD3DDevice",    "InitPresenter",
                        "ReadSystemInformation", "InitGlyphCache", "InitBacklog"};
const Names kGameStart = {"ReadSystemIni",   "InitLockTable",    "InitBlendWorkers", "InitDirectSound",
                          "LoadTextSettings", "StartSceneEngine", "StartMainScript"};
const Names kGameStop = {"StopSceneEngine", "StopScriptThreads", "ReleaseDirectSound", "StopBlendWorkers",
                         "StopAllThreads"};
const Names kShutdown = {"StopSceneEngine",  "StopScriptThreads", "SavePersistentData", "ReleaseDirectSound",
                         "StopBlendWorkers", "StopAllThreads",    "ReleasePresenter",   "ReleaseWindowDCs",
                         "ReleaseMenuBar",   "FreeBacklog",       "StopEngine"};

// Names of the recorded steps in the order they ran, a failing step included. Shared by all
// recorders and cleared by SetUp.
Names gLog;
std::string gFailing;
// Called by the PumpOneMessage recorder. SetUp makes it request the quit, which ends RunMainLoop
// after one pass; a test that needs more passes replaces it.
std::function<void()> gOnPump;

// The numbers 0 to 4 are this test's own; Install and saved_ must use the same ones. The span
// refers to the program's chain itself, so writing through it changes what the engine runs.
std::span<ChainStep> ChainAt(int c) {
  switch (c) {
    case 0: return StartupChain();
    case 1: return GameStartChain();
    case 2: return GameStopChain();
    case 3: return ShutdownChain();
    default: return MainLoopSteps();
  }
}

// A recorder gets no argument telling it which step it stands for, so chain and position are
// template parameters and the name is looked up when it runs.
template <int C, int I>
int Step() {
  std::string name = ChainAt(C)[I].name;
  gLog.push_back(name);
  // Runs after the name is logged, so a pump that requests the quit still appears in the log.
  if (name == "PumpOneMessage" && gOnPump) gOnPump();
  return name == gFailing ? 0 : 1;
}

// Assigns a recorder to each position below the chain's length. The size test keeps the fold from
// writing past the end of a chain shorter than the index sequence.
template <int C, size_t... I>
void Install(std::index_sequence<I...>) {
  std::span<ChainStep> chain = ChainAt(C);
  ((I < chain.size() ? (chain[I].run = &Step<C, int(I)>, 0) : 0), ...);
}

Names Join(std::initializer_list<Names> parts) {
  Names all;
  for (const Names& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Every step of every chain replaced by a recorder; restored afterwards.
class StartupChainsTest : public test::EngineTest {
 protected:
  void SetUp() override {
    test::EngineTest::SetUp();
    gLog.clear();
    gFailing.clear();
    gOnPump = [] { RequestQuit(); };
    // Must come before the Install calls, or the recorders themselves would be saved and restored.
    for (int c = 0; c < 5; ++c) saved_.emplace_back(ChainAt(c).begin(), ChainAt(c).end());
    // 11 is the length of the longest expected lists, startup and shutdown. Steps past the
    // eleventh would keep their real functions, so a longer chain needs a larger number here and
    // below.
    Install<0>(std::make_index_sequence<11>());
    Install<1>(std::make_index_sequence<11>());
    Install<2>(std::make_index_sequence<11>());
    Install<3>(std::make_index_sequence<11>());
    Install<4>(std::make_index_sequence<11>());
  }
  void TearDown() override {
    // Copies whole steps back into the chains, which outlive the fixture; otherwise later tests
    // would run recorders.
    for (int c = 0; c < 5; ++c) std::copy(saved_[size_t(c)].begin(), saved_[size_t(c)].end(), ChainAt(c).begin());
    // Drops a hook that may hold references to locals of the finished test body.
    gOnPump = nullptr;
    test::EngineTest::TearDown();
  }
  std::vector<std::vector<ChainStep>> saved_;
};

TEST_F(StartupChainsTest, ChainsHaveTheirStepsInOrder) {
  auto names = [](std::span<ChainStep> chain) {
    Names n;
    for (const ChainStep& s : chain) n.push_back(s.name);
    return n;
  };
  EXPECT_EQ(names(StartupChain()), kStartup);
  EXPECT_EQ(names(GameStartChain()), kGameStart);
  EXPECT_EQ(names(GameStopChain()), kGameStop);
  EXPECT_EQ(names(ShutdownChain()), kShutdown);
}

TEST_F(StartupChainsTest, FailedStartupStepSkipsTheRestAndRunsEveryShutdownStep) {
  gFailing = "LoadMenuBar";
  EXPECT_EQ(WinMain(), 1);
  // LoadMenuBar is the fourth step and is logged before it fails, so 4 startup names and all 11
  // shutdown names are expected.
  Names expected(kStartup.begin(), kStartup.begin() + 4);
  expected.insert(expected.end(), kShutdown.begin(), kShutdown.end());
  EXPECT_EQ(gLog, expected);
  EXPECT_EQ(Engine().state.load(), kStateNone);
}

TEST_F(StartupChainsTest, StartupThenGameStartThenQuitRunsEverythingOnce) {
  EXPECT_EQ(RunStartup(), 0);
  EXPECT_EQ(Engine().state.load(), kStateStart);
  EXPECT_EQ(RunMainLoop(), 0);  // the first pump requests the quit
  EXPECT_EQ(RunShutdown(), 0);
  // RunShutdown leaves the state as the game start set it.
  EXPECT_EQ(Engine().state.load(), kStateRunning);
  // The quit requested in the pump does not cut the pass short: RecoverLostDevice still follows
  // it.
  EXPECT_EQ(gLog, Join({kStartup, kGameStart, {"PumpOneMessage", "RecoverLostDevice"}, kShutdown}));
}

TEST_F(StartupChainsTest, RestartStopsWhatRanInOrder) {
  struct Case {
    int32_t previous;
    bool stops;
  } cases[] = {{kStateRunning, true}, {kStateSubScreen, true}, {kStateNone, false}, {kStateLoading, false}};
  for (const Case& c : cases) {
    gLog.clear();
    // Stored directly, so that SetEngineState then records it as the previous state, which decides
    // whether the stop chain runs first. From kStateRunning the log holds 5 stop and 7 start
    // names, from kStateNone just the 7.
    Engine().state = c.previous;
    SetEngineState(kStateStart);
    EXPECT_EQ(StartGame(), 1);
    EXPECT_EQ(gLog, c.stops ? Join({kGameStop, kGameStart}) : kGameStart) << c.previous;
    EXPECT_EQ(Engine().state.load(), kStateRunning);
    EXPECT_EQ(Engine().previousState.load(), kStateStart);
  }
}

TEST_F(StartupChainsTest, FailedGameStartEndsTheLoopWithOne) {
  gFailing = "InitDirectSound";
  SetEngineState(kStateStart);
  EXPECT_EQ(RunMainLoop(), 1);
  // The failure at the fourth of 7 steps ends the loop with no pump and no stop chain, and the
  // state stays kStateStart.
  EXPECT_EQ(gLog, Names(kGameStart.begin(), kGameStart.begin() + 4));
  EXPECT_EQ(Engine().state.load(), kStateStart);
}

TEST_F(StartupChainsTest, LoadRequestRunsTheLoadBeforePumping) {
  int pumps = 0;
  // The recorder leaves the state at kStateLoadRequested, so the second pass loads again before
  // its pump requests the quit.
  gOnPump = [&] {
    if (++pumps == 2) RequestQuit();
  };
  Engine().state = kStateLoadRequested;
  EXPECT_EQ(RunMainLoop(), 0);
  EXPECT_EQ(gLog, (Names{"LoadGameWithLoadingImage", "PumpOneMessage", "RecoverLostDevice",
                         "LoadGameWithLoadingImage", "PumpOneMessage", "RecoverLostDevice"}));
}

TEST_F(StartupChainsTest, QuitAlreadySetSkipsTheLoop) {
  SignalQuit();
  EXPECT_EQ(RunMainLoop(), 0);
  EXPECT_TRUE(gLog.empty());
}

TEST(CpuCheck, MissingFeatureAsksWhetherToStop) {
  std::vector<MessageBoxQuery> asked;
  int answer = kIdYes;
  // Captures answer by reference, so changing it later changes the reply to the next question.
  SetMessageBoxHandlerForTesting([&](const MessageBoxQuery& q) {
    asked.push_back(q);
    return answer;
  });
  // Bits 23 and 25 are the MMX and SSE flags of CPUID. With both set nothing is asked and 1 means
  // go on.
  EXPECT_EQ(CheckCpuFeaturesWith((1u << 23) | (1u << 25)), 1);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(CheckCpuFeaturesWith(1u << 23), 0);  // no SSE; "Yes" stops
  answer = kIdNo;
  EXPECT_EQ(CheckCpuFeaturesWith(1u << 25), 1);  // no MMX; "No" continues
  // Removed before the ASSERT, which may leave the test early while the handler still refers to
  // its locals.
  SetMessageBoxHandlerForTesting(nullptr);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].caption, LoadResourceString(StrGameTitle));
  EXPECT_EQ(asked[0].text, LoadResourceString(StrCpuQuestion));
  EXPECT_EQ(asked[0].style, kMbIconWarning | kMbYesNo);
  EXPECT_FALSE(asked[0].hasOwner);
}

TEST(EngineCore, StartAndStopEngine) {
  test::TempGameDir game;
  std::string lock = game.path() + "/instance.lock";
  setenv("ORV_INSTANCE_LOCK", lock.c_str(), 1);
  // Stale values that StartEngine must replace: 77 workers become at most 2, and the quit flag
  // returns to 0.
  Tunings().workerCount = 77;
  Engine().quitFlag = 1;
  ASSERT_EQ(StartEngine(), 1);
  EXPECT_TRUE(EngineInitialised());
  EXPECT_EQ(StartEngine(), 1);  // already started: nothing happens
  EngineState& e = Engine();
  EXPECT_EQ(e.quitFlag.load(), 0);
  EXPECT_EQ(e.playSpeedIndex.load(), 3);
  EXPECT_TRUE(e.scriptGate.IsSet());
  EXPECT_TRUE(e.commandLock.IsSet());
  EXPECT_FALSE(e.quitEvent.IsSet());
  EXPECT_LE(Tunings().workerCount.load(), 2);
  EXPECT_EQ(Tunings().autoWaitPerCharacter.load(), 100);
  EXPECT_EQ(OsVersionCode(), 0xFFFF);
  // The cursor state is published, and preloaded images are decoded.
  ChangeCursor(IDC_WAIT);
  EXPECT_EQ(GetCurrentCursorId(), IDC_WAIT);
  game.Write("a.png", test::MakePng(2, 2, 2, 8, false, [](int, int, int) { return 9u; }));
  ASSERT_EQ(PreloadFile("a.png", true), 1);
  // This pointer keeps the block alive past StopEngine, so the later lookup shows that the table
  // dropped its entry, not that the block was freed.
  std::shared_ptr<const PreloadBlock> block = FindPreloadBlock("a.png");
  ASSERT_TRUE(block);
  EXPECT_NE(block->image, nullptr);
  // flock locks belong to the open file description, so a second open conflicts even within one
  // process. LOCK_NB makes the attempt fail at once instead of blocking.
  int fd = open(lock.c_str(), O_RDWR);  // as another instance would
  ASSERT_GE(fd, 0);
  EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(StopEngine(), 1);
  EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);  // released by the stop
  close(fd);
  EXPECT_FALSE(EngineInitialised());
  EXPECT_EQ(e.quitFlag.load(), 1);
  EXPECT_TRUE(e.quitEvent.IsSet());
  EXPECT_EQ(GetCurrentCursorId(), IDC_ARROW);  // withdrawn with the engine
  EXPECT_FALSE(FindPreloadBlock("a.png"));
  EXPECT_EQ(StopEngine(), 1);
  unsetenv("ORV_INSTANCE_LOCK");
}

// The engine stop frees the scene trees that quitting left behind, but not
// while an engine thread still runs: such a thread may still use the nodes.
TEST(EngineCore, StopEngineFreesTheSceneOnlyOnceNoEngineThreadRuns) {
  test::TempGameDir game;
  setenv("ORV_INSTANCE_LOCK", (game.path() + "/instance.lock").c_str(), 1);
  constexpr int32_t kOwner = 41;
  // Nodes are counted as a difference, so any left by earlier tests do not matter.
  const int64_t baseline = LiveNodeCount();
  ASSERT_EQ(StartEngine(), 1);
  ASSERT_TRUE(AddSceneRoot(kOwner));
  {
    SceneLockGuard lock;
    ASSERT_NE(CreateNodeByPath(kOwner, "a"), nullptr);
    ASSERT_NE(CreateNodeByPath(kOwner, "a/b"), nullptr);
  }
  Event release;
  // The thread waits on an Event on this test's stack, so it must be joined before the test
  // returns.
  ThreadHandle thread = StartThread(1, [](void* e) { static_cast<Event*>(e)->Wait(kWaitInfinite); }, &release);
  ASSERT_NE(thread, kNoThread);
  EXPECT_EQ(StopEngine(), 1);
  // The two nodes created above survive, although StopEngine still reports success.
  EXPECT_EQ(LiveNodeCount() - baseline, 2);
  EXPECT_NE(FindRootNode(kOwner), nullptr);

  release.Set();
  ASSERT_TRUE(ThreadEndedEvent(thread)->Wait(20000));
  CloseThread(thread);  // joins it
  // With the thread gone, another full start and stop brings the count back to the baseline and
  // removes the root.
  ASSERT_EQ(StartEngine(), 1);
  EXPECT_EQ(StopEngine(), 1);
  EXPECT_EQ(LiveNodeCount(), baseline);
  EXPECT_EQ(FindRootNode(kOwner), nullptr);
  unsetenv("ORV_INSTANCE_LOCK");
}

}  // namespace
}  // namespace orv
