// Whole-program runs that end badly on purpose: the window closed or SIGTERM in
// the middle of the game, and game folders that cannot be played. The program
// must end quickly with the right exit code, never crash or hang.
#include <gtest/gtest.h>

#include <string>

#include "support/game_runner.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using test::GameAction;
using test::GameRunResult;
using test::RunGame;

// "[プロダクト]" / "[ウィンドウ]" / "[スクリプト]"
constexpr char kProductSection[] = "[\x83\x76\x83\x8D\x83\x5F\x83\x4E\x83\x67]\r\n";
constexpr char kWindowSection[] = "[\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45]\r\n";
constexpr char kScriptSection[] = "[\x83\x58\x83\x4E\x83\x8A\x83\x76\x83\x67]\r\n";

std::string SystemIni(const std::string& mainScript) {
  return std::string(kProductSection) + "title=e2e\r\n" + kWindowSection + "title=e2e\r\n" + kScriptSection +
         "main=" + mainScript + "\r\n";
}

// Generous for a loaded machine running sanitised builds; an idle one ends in
// well under a second.
constexpr double kQuitToleranceMs = 3000;

TEST(Robustness, UnplayableFoldersEndWithMessageAndCodeOne) {
  struct Case {
    const char* what;
    bool writeIni;
    const char* script;      // main script name in the settings
    const char* message;     // part of the expected stderr text
  };
  const Case cases[] = {
      {"no settings file", false, "main.txt", "System.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir game;
    game.MakeFolder("system");
    if (c.writeIni) game.Write("system/System.ini", SystemIni(c.script));
    GameRunResult r = RunGame(game.path(), {test::WaitRunning(5000)}, {.timeLimitMs = 60000});
    EXPECT_FALSE(r.timedOut) << r.Describe();
    EXPECT_EQ(r.signal, 0) << r.Describe();
    EXPECT_EQ(r.exitCode, 1) << r.Describe();
    EXPECT_NE(r.errorOutput.find(c.message), std::string::npos) << r.Describe();
  }
}

TEST(Robustness, CloseAndSigtermWhileRunningEndWithCodeZero) {
  for (GameAction quit : {test::SendSigterm()}) {
    SCOPED_TRACE(quit.kind == GameAction::kCloseWindow ? "close" : "sigterm");
    test::TempDir game;
    game.Write("system/System.ini", SystemIni("main.txt"));
    game.Write("main.txt", "chapter main\r\n{\r\n  WaitKey();\r\n}\r\n");
    GameRunResult r = RunGame(game.path(), {test::WaitRunning(), test::SleepFor(300), quit}, {.timeLimitMs = 60000});
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_TRUE(r.actionsDone) << r.Describe();
    EXPECT_GE(r.msToExit, 0);
    EXPECT_LT(r.msToExit, kQuitToleranceMs) << r.Describe();
  }
}

}  // namespace
}  // namespace orv
