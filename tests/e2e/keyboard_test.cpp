// Keys through the real start-up and main loop: Ctrl tapped toggles skip mode,
// Ctrl held skips while held and stops on release. The held key sends one
// key-down and, 1.5 s later, one key-up, as X11 and Wayland do for modifiers.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "core/engine_state.h"
#include "core/input.h"
#include "support/game_ini.h"
#include "support/game_runner.h"
#include "support/temp_dir.h"

namespace orv {
namespace {


TEST(Keyboard, CtrlHeldSkipsWhileHeldAndTappedToggles) {
  test::TempDir game;
  game.Write("system/System.ini",
             test::MinimalSystemIni("main.txt", "keys"));
  game.Write("main.txt",
             "// keys\r\nchapter main {\r\n  $SYSTEM_skip_absolute = 1;\r\n  CreateColor(\"c\", 0, 0, 0, 1024, 576, #2040FF);\r\n"
             "  while (1) {\r\n    Wait(100000);\r\n  }\r\n}\r\n");
  // The skip flag as the main loop left it. Each step waits until the key
  // events went through, so that a loaded machine cannot merge two presses.
  // Skipping runs on over the loop's lines not yet read (skip_absolute): this
  // game is about the key, not about stopping at unread text.
  // Ctrl turns skip on only while the frames run and the menu could open: the
  // frames run through the script's long wait and pause between its
  // statements (as when skipping ends the wait), and a press sent then is
  // ignored, as it would be for a player. So each press waits for them.
  auto keysAct = [] {
    InputServices& s = GetInputServices();
    return std::string(s.framesRunning && s.framesRunning() && s.canOpenSystemMenu && s.canOpenSystemMenu() ? "1"
                                                                                                            : "0");
  };
  auto skipNow = [] { return std::to_string(Engine().skipFlag.load()); };
  auto skip = [&](const char* name) { return test::Probe(name, skipNow); };
  auto skipBecomes = [&](const char* name, const char* value) { return test::ProbeUntil(name, value, skipNow); };
  test::GameRunResult r = test::RunGame(
      game.path(),
      {test::WaitRunning(), test::ProbeUntil("ready", "1", keysAct), skip("before"),
       test::KeyDown(SDLK_LCTRL), skipBecomes("pressed", "1"), test::SleepFor(1500), skip("held"),
       test::KeyUp(SDLK_LCTRL), skipBecomes("released", "0"), test::ProbeUntil("ready-again", "1", keysAct),
       test::PressKey(SDLK_LCTRL), skipBecomes("tapped", "1"), test::SleepFor(300), skip("tap-stays"),
       test::ProbeUntil("ready-at-end", "1", keysAct), test::PressKey(SDLK_LCTRL), skipBecomes("tapped-again", "0"),
       test::CloseWindow()},
      {.timeLimitMs = 60000});
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.probes["ready"], "1") << r.Describe();
  EXPECT_EQ(r.probes["ready-again"], "1") << r.Describe();
  EXPECT_EQ(r.probes["ready-at-end"], "1") << r.Describe();
  EXPECT_EQ(r.probes["before"], "0") << r.Describe();
  EXPECT_EQ(r.probes["pressed"], "1") << "a pressed Ctrl skips";
  EXPECT_EQ(r.probes["held"], "1") << "and goes on while held";
  EXPECT_EQ(r.probes["released"], "0") << "and stops on release";
  EXPECT_EQ(r.probes["tapped"], "1") << "a tap turns skip on";
  EXPECT_EQ(r.probes["tap-stays"], "1") << "and leaves it on";
  EXPECT_EQ(r.probes["tapped-again"], "0") << "the next tap turns it off";
}

}  // namespace
}  // namespace orv
