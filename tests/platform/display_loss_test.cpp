// What the program does when its X connection breaks, and the debug check
// that keeps SDL's video calls on the main thread. Both end the process, so
// each case runs in a child (a death test).
#include "platform/display_loss.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/main_thread.h"

namespace orv {
namespace {

std::atomic<int> gQuitRequests{0};

void CountQuit() { gQuitRequests.fetch_add(1); }

// The orderly end: reports how many quit requests came before it, and the
// loss flag, then leaves as the program does.
void EndWithReport() {
  std::fprintf(stderr, "end after %d quit requests, lost=%d\n", gQuitRequests.load(), DisplayLost() ? 1 : 0);
  std::fflush(nullptr);
  _exit(0);
}

// A loss met first on another thread (SDL's own wake-up connection), then on
// the main thread's: the other thread asks for the quit and stays; the main
// thread ends the program once. One line says the display is gone.
TEST(DisplayLossDeathTest, AnotherThreadAsksForTheQuitAndTheMainThreadEndsTheProgramOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        MarkMainThread();
        WatchDisplayLoss({&CountQuit, &EndWithReport});
        std::thread other([] { OnDisplayLost(":7"); });
        other.detach();
        while (gQuitRequests.load() == 0) std::this_thread::yield();
        if (!DisplayLost()) _exit(3);
        OnDisplayLost(":7");
      },
      ::testing::ExitedWithCode(0),
      "^orvanth: the display is gone \\(the X connection to \":7\" broke\\): the game ends\n"
      "end after 2 quit requests, lost=1\n$");
}

// Met again on the main thread while the end runs (a step still talked to
// the display): the process leaves at once, without a second line.
TEST(DisplayLossDeathTest, ALossMetAgainDuringTheEndLeavesAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        MarkMainThread();
        WatchDisplayLoss({&CountQuit, [] {
                            std::fprintf(stderr, "ending\n");
                            OnDisplayLost(":7");
                            _exit(4);
                          }});
        OnDisplayLost(":7");
      },
      ::testing::ExitedWithCode(0),
      "^orvanth: the display is gone \\(the X connection to \":7\" broke\\): the game ends\nending\n$");
}

TEST(MainThreadCheckDeathTest, AVideoCallOffTheMainThreadStopsADebugBuild) {
#ifdef NDEBUG
  GTEST_SKIP() << "the check is compiled into debug builds only";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        MarkMainThread();
        CheckMainThread("SDL_SetCursor");  // the main thread: nothing happens
        std::thread other([] { CheckMainThread("SDL_SetCursor"); });
        other.join();
      },
      "^orvanth: SDL_SetCursor was called off the main thread\n");
#endif
}

}  // namespace
}  // namespace orv
