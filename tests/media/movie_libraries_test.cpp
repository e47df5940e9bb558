// Where the movie decoders' libraries are opened: a script thread's first
// movie hands the opening to the route (the program's main thread), and a
// route that cannot run it (the engine quits) leaves it to a later call. The
// libraries open once per process, so each case runs in a child of its own.
#include "media/movie_libraries.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/main_thread.h"

namespace orv {
namespace {

std::atomic<int> gRouted{0};
std::atomic<bool> gRouteRuns{false};

bool RecordingRoute(bool (*open)()) {
  gRouted.fetch_add(1);
  if (!gRouteRuns.load()) return false;
  return open();
}

TEST(MovieLibrariesDeathTest, AnotherThreadHandsTheOpeningToTheRouteAndARefusedRouteIsTriedAgain) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        MarkMainThread();
        SetMovieLibraryRoute(RecordingRoute);
        bool first = true;
        bool second = false;
        std::thread script([&] {
          first = MovieLibrariesLoaded();  // refused: the engine quits
          gRouteRuns.store(true);
          second = MovieLibrariesLoaded();
        });
        script.join();
        if (first || !second || gRouted.load() != 2) _exit(3);
        // Opened: later calls answer at once, without the route.
        std::thread later([] { MovieLibrariesLoaded(); });
        later.join();
        if (gRouted.load() != 2 || Av().av_frame_alloc == nullptr) _exit(5);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(MovieLibrariesDeathTest, TheMainThreadOpensThemInPlace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        MarkMainThread();
        SetMovieLibraryRoute(RecordingRoute);
        _exit(MovieLibrariesLoaded() && gRouted.load() == 0 ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orv
