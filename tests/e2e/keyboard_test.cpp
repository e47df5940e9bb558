// Keys through the real start-up and main loop: Ctrl tapped toggles skip mode,
// Ctrl held skips while held and stops on release. The held key sends one
// key-down and, 1.5 s later, one key-up, as X11 and Wayland do for modifiers.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "core/engine_state.h"
#include "support/game_runner.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

// "[スクリプト]" / "[ウィンドウ]"
constexpr char kScriptSection[] = "[\x83\x58\x83\x4E\x83\x8A\x83\x76\x83\x67]\r\n";
constexpr char kWindowSection[] = "[\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45]\r\n";

TEST(Keyboard, CtrlHeldSkipsWhileHeldAndTappedToggles) {
  test::TempDir game;
  game.Write("system/System.ini",
             std::string(kScriptSection) + "start=main.txt\r\n" + kWindowSection + "title=keys\r\n");
  game.Write("main.txt",
             "// keys\r\nchapter main {\r\n  CreateColor(\"c\", 0, 0, 0, 1024, 576, #2040FF);\r\n"
             "  while (1) {\r\n    Wait(100);\r\n  }\r\n}\r\n");
  // The skip flag a moment after the key events went through the main loop.
  auto skip = [](const char* name) {
    return test::Probe(name, [] { return std::to_string(Engine().skipFlag.load()); });
  };
  const test::GameAction settle = test::SleepFor(100);
  test::GameRunResult r = test::RunGame(
      game.path(),
      {test::WaitRunning(), test::SleepFor(500), skip("before"),
       test::KeyDown(SDLK_LCTRL), test::SleepFor(1500), skip("held"), test::KeyUp(SDLK_LCTRL), settle,
       skip("released"),
       test::PressKey(SDLK_LCTRL), settle, skip("tapped"),
       test::SleepFor(300), test::PressKey(SDLK_LCTRL), settle, skip("tapped-again"), test::CloseWindow()},
      {.timeLimitMs = 60000});
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.probes["before"], "0") << r.Describe();
  EXPECT_EQ(r.probes["held"], "1") << "a held Ctrl skips";
  EXPECT_EQ(r.probes["released"], "0") << "and stops on release";
  EXPECT_EQ(r.probes["tapped"], "1") << "a tap turns skip on and leaves it on";
  EXPECT_EQ(r.probes["tapped-again"], "0") << "the next tap turns it off";
}

}  // namespace
}  // namespace orv
