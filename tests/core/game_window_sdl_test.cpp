// The game window over SDL's dummy video driver.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "core/engine_state.h"
#include "core/game_window.h"
#include "core/input.h"
#include "core/settings.h"
#include "platform/message_box.h"
#include "platform/sdl_window.h"
#include "core/variable_store.h"
#include "support/engine_fixture.h"

namespace orv::test {
namespace {

// Runs the window code on a real SDL window, so messages pass through SDL's own event queue.
class GameWindowSdlTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The last argument 0 keeps a driver already chosen in the environment; this must be set
    // before SDL starts its video.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ClearSettings();
    SetInputServices({});
    SetWindowServices({});
  }
  void TearDown() override {
    ReleaseWindowDCs();
    // A test's handler captures its local variables by reference, so it must not stay installed
    // after the test.
    SetMessageBoxHandlerForTesting(nullptr);
    ClearGlobalVariables();
    ClearLocalVariables();
    EngineTest::TearDown();
  }
};

TEST_F(GameWindowSdlTest, WindowCloseEndsTheGameWithoutCloseScript) {
  ASSERT_EQ(CreateGameWindow(), 1);
  int w = 0, h = 0;
  SdlGetClientSize(w, h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 576);
  EXPECT_EQ(GetScreenLayout().outputWidth, 1024);
  EXPECT_EQ(GetScreenLayout().outputHeight, 576);
  EXPECT_FALSE(GetGameWindow().title.empty());

  PumpMessages(InputModeGame);
  // A close request ends the game only in the running state.
  Engine().state.store(kStateRunning);
  // Closing the last window makes SDL queue its own quit event as well; only
  // the window event acts.
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  SDL_zero(e);
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  e.window.windowID = SDL_GetWindowID(SdlGameWindow());
  SDL_PushEvent(&e);
  // The quit event was queued first, yet one pump reaches the window event behind it and ends the
  // game.
  ASSERT_EQ(PumpOneMessage(), 1);
  EXPECT_TRUE(Quitting());
}

TEST_F(GameWindowSdlTest, RequestsFromOtherThreadsTravelThroughSdl) {
  ASSERT_EQ(CreateGameWindow(), 1);
  PumpMessages(InputModeGame);
  std::string shown;
  SetMessageBoxHandlerForTesting([&](const MessageBoxQuery& q) {
    shown = q.text;
    return kIdNo;
  });
  std::atomic<intptr_t> answer{-1};
  std::thread sender([&] { answer = RequestMessageBox(kMbYesNo, "c", "x\\ny"); });
  // Stops once the box has been shown, since another pump might find nothing to serve; the join
  // then waits for the answer to be stored.
  while (answer.load() == -1 && PumpOneMessage() == 1 && shown.empty()) {
  }
  sender.join();
  EXPECT_EQ(answer.load(), kIdNo);
  EXPECT_EQ(shown, "x\ny");
}

}  // namespace
}  // namespace orv::test
