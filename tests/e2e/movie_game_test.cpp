// Movies through the program's own start-up: a CreateMovie node drawn by the
// frame thread, and MoviePlay over the whole window with its questions. The
// message boxes are answered by a handler that a probe installs inside the
// game's process; what it was asked comes back through later probes.
#include <gtest/gtest.h>

#include <SDL2/SDL_keycode.h>

#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/game_window.h"
#include "core/scene_lock.h"
#include "core/settings.h"
#include "core/tunings.h"
#include "core/variable_store.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "media/movie_texture.h"
#include "platform/string_table.h"
#include "scene/node_path.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"
#include "support/game_ini.h"
#include "support/game_runner.h"
#include "support/movie_fixtures.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

std::string SystemIni() {
  return test::MinimalSystemIni("main.txt", "movie");
}

bool IsFixtureColour(uint32_t pixel, int* index = nullptr) {
  for (int n = 0; n < 64; ++n)
    if ((pixel & 0xFFFFFF) == test::FixtureColour(n)) {
      if (index) *index = n;
      return true;
    }
  return false;
}

// The answers and the questions, inside the game's process.
std::mutex g_mutex;
std::deque<int> g_answers;
std::vector<std::string> g_asked;

test::GameAction AnswerWith(std::vector<int> answers) {
  return test::Probe("answers", [answers] {
    {
      std::lock_guard lock(g_mutex);
      g_answers.assign(answers.begin(), answers.end());
      g_asked.clear();
    }
    SetMessageBoxHandlerForTesting([](const MessageBoxQuery& q) {
      std::lock_guard lock(g_mutex);
      const bool quit = q.text == LoadResourceString(StrQuitQuestion);
      const bool movie = q.text == LoadResourceString(StrMovieQuitQuestion);
      g_asked.push_back(quit ? "111" : movie ? "112" : "other");
      int answer = kIdYes;
      if (!g_answers.empty()) {
        answer = g_answers.front();
        g_answers.pop_front();
      }
      return answer;
    });
    return std::string("ok");
  });
}

// The questions asked so far, once there are at least count of them (or
// after five seconds of waiting), joined by commas.
test::GameAction Asked(const std::string& name, size_t count) {
  return test::Probe(name, [count] {
    const uint32_t start = NowMs();
    for (;;) {
      {
        std::lock_guard lock(g_mutex);
        if (g_asked.size() >= count || ElapsedSince(start) > 5000) {
          std::string out;
          for (const std::string& s : g_asked) out += (out.empty() ? "" : ",") + s;
          return out;
        }
      }
      SleepMs(10);
    }
  });
}

// Waits (up to ten seconds) until cond holds in the game; "yes" or "no".
test::GameAction WaitIn(const std::string& name, bool (*cond)()) {
  return test::Probe(name, [cond] {
    const uint32_t start = NowMs();
    while (!cond() && ElapsedSince(start) < 10000) SleepMs(5);
    return std::string(cond() ? "yes" : "no");
  });
}

std::string Probes(const test::GameRunResult& r) {
  std::string out;
  for (const auto& [name, text] : r.probes) out += " " + name + "=" + text;
  return out;
}

// A small movie of two frames a second.
test::MovieRecipe SlowMovie(int frames) {
  test::MovieRecipe recipe;
  recipe.width = 32;
  recipe.height = 24;
  recipe.fps = 2;
  recipe.frames = frames;
  return recipe;
}

bool MoviePlaying() { return CurrentInputMode() == InputModeMovie; }

// The movie of the node "m" has played past 300 ms (its node is drawn by then).
bool NodeMoviePastStart() {
  SceneLockGuard lock;
  for (int32_t key : SceneOwnerKeys()) {
    SceneNode* node = FindNodeByPath(FindFirstTopNode(key), "m");
    if (node && node->movie && node->shown && node->movie->ops->position(*node->movie) >= 300) return true;
  }
  return false;
}

TEST(MovieGame, AMovieNodeShowsTheFixtureFramesAndWaitActionWaitsForItsEnd) {
  test::TempDir game;
  game.Write("system/System.ini", SystemIni());
  ASSERT_TRUE(test::WriteMovie(game.path() + "/a.mkv", {}));
  game.Write("main.txt",
             "// movie node\r\n"
             "chapter main {\r\n"
             "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #000080);\r\n"
             "  CreateMovie(\"m\", 1, 100, 200, FALSE, FALSE, \"a.mkv\");\r\n"
             "  WaitAction(\"m\");\r\n"
             "  WaitKey();\r\n"
             "}\r\n");
  test::GameRunResult r = test::RunGame(
      game.path(),
      {test::WaitRunning(), WaitIn("started", NodeMoviePastStart), test::SleepFor(50), test::Capture("playing"),
       test::WaitForInput(),
       test::Capture("ended"), test::CloseWindow()},
      {.timeLimitMs = 90000});
  ASSERT_TRUE(r.actionsDone) << r.Describe() << Probes(r) << "\n" << r.errorOutput;
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_EQ(r.probes["started"], "yes");
  const test::CapturedFrame* playing = r.Frame("playing");
  const test::CapturedFrame* ended = r.Frame("ended");
  ASSERT_TRUE(playing && ended);
  // The node's corners and middle show one fixture frame; around it the background.
  const int points[][2] = {{100, 200}, {163, 200}, {100, 247}, {163, 247}, {131, 223}};
  int index = -1;
  EXPECT_TRUE(IsFixtureColour(playing->At(100, 200), &index)) << std::hex << playing->At(100, 200);
  for (auto [x, y] : points) EXPECT_EQ(playing->At(x, y) & 0xFFFFFF, test::FixtureColour(index)) << x << "," << y;
  EXPECT_EQ(playing->At(99, 200) & 0xFFFFFF, 0x000080u);
  EXPECT_EQ(playing->At(164, 248) & 0xFFFFFF, 0x000080u);
  // The wait ended with the movie, which keeps its last frame.
  for (auto [x, y] : points) EXPECT_EQ(ended->At(x, y) & 0xFFFFFF, test::FixtureColour(9)) << x << "," << y;
  EXPECT_EQ(ended->At(500, 400) & 0xFFFFFF, 0x000080u);
}

// A skippable movie: a click asks string 112; No goes on where it was; Enter
// asks again and Yes ends the command (a key, because a button released over
// the game after the movie would stop skip mode, as it always does). No scene
// frame draws over the movie; an unplayable file returns at once; skip mode is
// off during the movie and on again after it.
TEST(MovieGame, MoviePlayIsSkippedByAClickAnsweredYes) {
  test::TempDir game;
  game.Write("system/System.ini", SystemIni());
  ASSERT_TRUE(test::WriteMovie(game.path() + "/long.mkv", SlowMovie(40)));  // twenty seconds
  game.Write("main.txt",
             "// movie play\r\n"
             "chapter main {\r\n"
             "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #FF0000);\r\n"
             "  Draw();\r\n"
             "  MoviePlay(\"missing.mkv\", TRUE);\r\n"
             "  $SYSTEM_skip_absolute = 1;\r\n"  // skipping runs on over these unread lines
             "  $SYSTEM_skip = 1;\r\n"
             "  MoviePlay(\"long.mkv\", TRUE);\r\n"
             "  $skipAfter = $SYSTEM_skip;\r\n"
             "  $SYSTEM_skip = 0;\r\n"
             "  $SYSTEM_skip_absolute = 0;\r\n"
             "  CreateColor(\"done\", 1, 0, 0, 64, 64, #00FF00);\r\n"
             "  while (1) {\r\n"
             "    WaitKey();\r\n"
             "  }\r\n"
             "}\r\n");
  auto skipFlag = [](const char* name) {
    return test::Probe(name, [] { return std::to_string(Engine().skipFlag.load()); });
  };
  const test::GameAction skipAfter = test::Probe("skipAfter", [] {
    std::optional<ScriptVariable> v = FindVariable("$skipAfter");
    return v ? std::to_string(static_cast<int>(v->value)) : std::string("none");
  });
  test::GameRunResult r = test::RunGame(
      game.path(),
      {test::WaitRunning(), AnswerWith({kIdNo, kIdYes}), WaitIn("started", MoviePlaying), test::SleepFor(700),
       test::Capture("before"), skipFlag("skipDuring"), test::Click(500, 300), Asked("first", 1),
       test::SleepFor(1300), test::Capture("continued"), test::PressKey(SDLK_RETURN), Asked("second", 2),
       test::WaitForInput(), test::Capture("after"), skipAfter, test::CloseWindow()},
      {.timeLimitMs = 90000});
  ASSERT_TRUE(r.actionsDone) << r.Describe() << Probes(r) << "\n" << r.errorOutput;
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_EQ(r.probes["started"], "yes");
  EXPECT_EQ(r.probes["first"], "112");
  EXPECT_EQ(r.probes["second"], "112,112");
  EXPECT_EQ(r.probes["skipDuring"], "0");
  const test::CapturedFrame* before = r.Frame("before");
  const test::CapturedFrame* continued = r.Frame("continued");
  const test::CapturedFrame* after = r.Frame("after");
  ASSERT_TRUE(before && continued && after);
  // The movie covers the whole picture: corners and middle show its frame.
  int shownBefore = -1, shownLater = -1;
  for (const test::CapturedFrame* f : {before, continued}) {
    const uint32_t middle = f->At(512, 288);
    ASSERT_TRUE(IsFixtureColour(middle, f == before ? &shownBefore : &shownLater)) << std::hex << middle;
    for (auto [x, y] : {std::pair{0, 0}, {1023, 0}, {0, 575}, {1023, 575}})
      EXPECT_EQ(f->At(x, y) & 0xFFFFFF, middle & 0xFFFFFF) << f->name << " at " << x << "," << y;
  }
  // Answered No, the movie went on from where it was, not from the start.
  EXPECT_GT(shownLater, shownBefore);
  EXPECT_LT(shownLater, shownBefore + 6);
  // After it, the scene again, and the script went on with skip mode back on.
  EXPECT_EQ(after->At(512, 288) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(after->At(10, 10) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(r.probes["skipAfter"], "1");
}

bool GameMode() { return CurrentInputMode() == InputModeGame; }
bool BreakSetAndPlaying() { return Tunings().breakPlayMovie.load() != 0 && MoviePlaying(); }

// A movie that is not skippable ignores clicks, and Enter too unless
// "$SYSTEM_break_play_movie" is set; closing the window asks string 111.
TEST(MovieGame, AMovieThatIsNotSkippableAsksOnlyOnCloseOrOnEnterWhenAllowed) {
  test::TempDir game;
  game.Write("system/System.ini", SystemIni());
  ASSERT_TRUE(test::WriteMovie(game.path() + "/short.mkv", SlowMovie(16)));  // eight seconds: played to its end
  ASSERT_TRUE(test::WriteMovie(game.path() + "/long.mkv", SlowMovie(60)));
  game.Write("main.txt",
             "// movie play, not skippable\r\n"
             "chapter main {\r\n"
             "  MoviePlay(\"short.mkv\", FALSE);\r\n"
             "  $SYSTEM_break_play_movie = 1;\r\n"
             "  MoviePlay(\"long.mkv\", FALSE);\r\n"
             "  while (1) {\r\n"
             "    WaitKey();\r\n"
             "  }\r\n"
             "}\r\n");
  test::GameRunResult r = test::RunGame(
      game.path(),
      {test::WaitRunning(), AnswerWith({kIdNo, kIdYes}), WaitIn("started", MoviePlaying), test::SleepFor(200),
       test::Click(500, 300), test::PressKey(SDLK_RETURN), test::SleepFor(300), Asked("ignored", 0),
       test::CloseWindow(), Asked("close", 1), WaitIn("second", BreakSetAndPlaying), test::SleepFor(200),
       test::PressKey(SDLK_RETURN), Asked("enter", 2), WaitIn("back", GameMode),
       // The key went up after the script's wait had begun: a click lets the runner see a new one.
       test::Click(10, 10), test::WaitForInput(),
       test::CloseWindow()},
      {.timeLimitMs = 90000});
  ASSERT_TRUE(r.actionsDone) << r.Describe() << Probes(r) << "\n" << r.errorOutput;
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_EQ(r.probes["ignored"], "");
  EXPECT_EQ(r.probes["close"], "111");  // answered No: the first movie played on to its end
  EXPECT_EQ(r.probes["second"], "yes");
  EXPECT_EQ(r.probes["enter"], "111,112");
}

// Closing the window during a movie and answering Yes ends the game.
TEST(MovieGame, ClosingDuringAMovieAndAnsweringYesQuits) {
  test::TempDir game;
  game.Write("system/System.ini", SystemIni());
  ASSERT_TRUE(test::WriteMovie(game.path() + "/long.mkv", SlowMovie(60)));
  game.Write("main.txt", "// quit\r\nchapter main {\r\n  MoviePlay(\"long.mkv\", TRUE);\r\n  WaitKey();\r\n}\r\n");
  test::GameRunResult r =
      test::RunGame(game.path(),
                    {test::WaitRunning(), AnswerWith({kIdYes}), WaitIn("started", MoviePlaying), test::CloseWindow()},
                    {.timeLimitMs = 60000});
  ASSERT_TRUE(r.actionsDone) << r.Describe() << Probes(r) << "\n" << r.errorOutput;
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_FALSE(r.timedOut) << "the movie and the wait after it would outlast the run";
}

}  // namespace
}  // namespace orv
