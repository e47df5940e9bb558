// The engine modes and system variables through the program's own start-up:
// keys switch skip mode, the text window and auto mode; a script changes the
// folder scripts load from; results are printed with Message, whose headless
// boxes go to stderr; the script closes the game with KickShortcut.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "support/game_ini.h"
#include "support/game_runner.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using test::GameAction;
using test::GameRunResult;

std::string SystemIni() {
  return test::MinimalSystemIni("main.txt", "modes");
}

// Skipping runs on over the new lines of each phase (skip_absolute): this game
// is about the keys, not about stopping at unread text.
// The frames run for the whole game (LockVideo(FALSE) resumes them and a loop
// without waits never suspends them), as they do while a text waits for the
// player; each phase spins until the player's key changed the mode, then says so.
constexpr char kMainScript[] =
    "// engine modes\r\n"
    "chapter main {\r\n"
    "  $SYSTEM_skip_absolute = 1;\r\n"
    "  $SYSTEM_skip = 0;\r\n"
    "  $SYSTEM_text_erase = 0;\r\n"
    "  $SYSTEM_text_auto = 0;\r\n"
    "  CreateColor(\"bg\", 0, 0, 0, 1024, 576, #204060);\r\n"
    "  Draw();\r\n"
    "  LockVideo(FALSE);\r\n"
    "  while ($SYSTEM_skip == 0) { $spin = $spin + 1; }\r\n"
    "  Message(\"e2e\", \"skip on\");\r\n"
    "  while ($SYSTEM_skip == 1) { $spin = $spin + 1; }\r\n"
    "  Message(\"e2e\", \"skip off\");\r\n"
    "  while ($SYSTEM_text_erase == 0) { $spin = $spin + 1; }\r\n"
    "  Message(\"e2e\", \"text hidden\");\r\n"
    "  while ($SYSTEM_text_erase == 1) { $spin = $spin + 1; }\r\n"
    "  Message(\"e2e\", \"text shown\");\r\n"
    "  while ($SYSTEM_skip == 0) { $spin = $spin + 1; }\r\n"
    "  Message(\"e2e\", \"skip on again\");\r\n"
    "  while ($SYSTEM_skip == 1) { $spin = $spin + 1; }\r\n"
    "  Message(\"e2e\", \"enter ended skip\");\r\n"
    "  $SYSTEM_text_auto = 1;\r\n"
    "  Message(\"e2e\", String(\"auto %d\", $SYSTEM_text_auto));\r\n"
    "  while ($SYSTEM_text_auto == 1) { $spin = $spin + 1; }\r\n"
    "  Message(\"e2e\", \"enter ended auto\");\r\n"
    "  $SYSTEM_current_path = \"story/\";\r\n"
    "  call_scene other.txt->s1;\r\n"
    "  Message(\"e2e\", String(\"%s|%d|%s\", Substr(\"abcdef\", 2, 3), Strstr(\"abcabc\", \"ca\"), \"end\"));\r\n"
    "  KickShortcut(\"ESCAPE\");\r\n"
    "  while (1) { $spin = $spin + 1; }\r\n"
    "}\r\n";

TEST(EngineModesE2e, KeysSwitchModesAndAScriptChangesItsFolder) {
  test::TempDir game;
  game.Write("system/System.ini", SystemIni());
  game.Write("main.txt", kMainScript);
  game.Write("other.txt", "// root\r\nscene s1 {\r\n  Message(\"e2e\", \"from the game folder\");\r\n}\r\n");
  game.Write("story/other.txt", "// story\r\nscene s1 {\r\n  Message(\"e2e\", \"from story\");\r\n}\r\n");
  const int gap = 1500;  // for the script to reach its next phase on a loaded machine
  std::vector<GameAction> actions = {
      test::WaitRunning(),         test::SleepFor(gap),
      test::PressKey(SDLK_LCTRL),  test::SleepFor(gap),  // tap: skip on
      test::PressKey(SDLK_LCTRL),  test::SleepFor(gap),  // tap: skip off
      test::PressKey(SDLK_SPACE),  test::SleepFor(gap),  // text window hidden
      test::PressKey(SDLK_SPACE),  test::SleepFor(gap),  // and shown
      test::PressKey(SDLK_LCTRL),  test::SleepFor(gap),  // skip on
      test::PressKey(SDLK_RETURN), test::SleepFor(gap),  // Enter ends skip
      test::PressKey(SDLK_RETURN),                       // Enter ends auto mode
  };
  GameRunResult r = test::RunGame(game.path(), actions, {.timeLimitMs = 90000});
  EXPECT_FALSE(r.timedOut) << r.Describe();
  EXPECT_EQ(r.signal, 0) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  size_t at = 0;
  for (const char* line : {"[e2e] skip on\n", "[e2e] skip off\n", "[e2e] text hidden\n", "[e2e] text shown\n",
                           "[e2e] skip on again\n", "[e2e] enter ended skip\n", "[e2e] auto 1\n",
                           "[e2e] enter ended auto\n", "[e2e] from story\n", "[e2e] cde|3|end\n"}) {
    size_t found = r.errorOutput.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing, in order: " << line << r.Describe();
    at = found;
  }
  EXPECT_EQ(r.errorOutput.find("from the game folder"), std::string::npos);
}

}  // namespace
}  // namespace orv
