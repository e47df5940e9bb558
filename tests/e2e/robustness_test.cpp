// Whole-program runs that end badly on purpose: the window closed or SIGTERM in
// the middle of actions and waits, and a damaged archive. The program must end
// quickly with the right exit code, never crash or hang.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvapack.h"
#include "support/game_ini.h"
#include "support/game_runner.h"
#include "support/sound_fixtures.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using test::GameAction;
using test::GameRunResult;
using test::RunGame;


std::string SystemIni(const std::string& startScript) {
  return test::MinimalSystemIni(startScript);
}

// Generous for a loaded machine running sanitised builds; an idle one ends in
// well under a second.
constexpr double kQuitToleranceMs = 3000;

// The start script lies in an archive. Intact, the game runs; with its index
// cut short, the archive is not mounted, the script is missing, and the
// program says both and ends with 1.
TEST(Robustness, DamagedArchiveHoldingTheStartScriptEndsWithMessageAndCodeOne) {
  std::vector<uint8_t> archive;
  kvapack::PackEntry script{"main.txt", {}};
  std::string text = "// packed\r\nchapter main {\r\n  while (1) {\r\n    select {\r\n    }\r\n  }\r\n}\r\n";
  script.data.assign(text.begin(), text.end());
  ASSERT_TRUE(kvapack::BuildArchive({script}, kvapack::PackOptions{}, archive));
  for (bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "intact");
    test::TempDir game;
    game.Write("system/System.ini", SystemIni("scenario/main.txt"));
    std::string bytes(archive.begin(), archive.end());
    if (damaged) bytes.resize(bytes.size() - script.data.size() - 8);  // the index runs past the end
    game.Write("scenario.kva", bytes);
    std::vector<GameAction> actions = {test::WaitRunning(20000), test::SleepFor(200), test::CloseWindow()};
    GameRunResult r = RunGame(game.path(), actions, {.timeLimitMs = 60000});
    EXPECT_FALSE(r.timedOut) << r.Describe();
    EXPECT_EQ(r.signal, 0) << r.Describe();
    if (!damaged) {
      EXPECT_EQ(r.exitCode, 0) << r.Describe();
      EXPECT_TRUE(r.actionsDone) << r.Describe();
      continue;
    }
    EXPECT_EQ(r.exitCode, 1) << r.Describe();
    EXPECT_NE(r.errorOutput.find("\"scenario.kva\" is damaged"), std::string::npos) << r.Describe();
    EXPECT_NE(r.errorOutput.find("cannot be loaded"), std::string::npos) << r.Describe();
  }
}

// Close and SIGTERM while a fade runs under a long Wait, while WaitKey waits,
// while a script loop spins and while sounds play: every time exit code 0,
// promptly.
TEST(Robustness, QuitInTheMiddleOfActionsAndWaitsEndsWithCodeZero) {
  struct Case {
    const char* what;
    const char* body;
  };
  const Case cases[] = {
      {"fade under Wait",
       "  CreateColor(\"c\", 0, 0, 0, 1024, 576, #FF8040);\r\n"
       "  Fade(\"c\", 20000, 0, \"\", \"\");\r\n"
       "  Wait(60000);\r\n"},
      {"WaitKey", "  CreateColor(\"c\", 0, 0, 0, 1024, 576, #2040FF);\r\n  WaitKey();\r\n"},
      {"busy loop", "  $n = 0;\r\n  while (1) {\r\n    $n = $n + 1;\r\n  }\r\n"},
      {"sounds playing under WaitPlay",
       "  CreateSound(\"bgm\", BGM, \"long\");\r\n  CreateSound(\"se\", SE, \"long\");\r\n"
       "  Request(\"bgm\", \"Play\");\r\n  Request(\"se\", \"Play\");\r\n  WaitPlay(\"bgm\");\r\n"},
  };
  // Twenty seconds of sound for the sound case.
  const std::string longWave = test::MakeWave(test::SampleBytes(test::ToneSamples(20 * 44100, 2, 44100, 220, 3000)));
  for (const Case& c : cases) {
    for (GameAction quit : {test::CloseWindow(), test::SendSigterm()}) {
      SCOPED_TRACE(std::string(c.what) + (quit.kind == GameAction::kCloseWindow ? ", close" : ", SIGTERM"));
      test::TempDir game;
      game.Write("system/System.ini", SystemIni("main.txt"));
      game.Write("main.txt", std::string("// robustness\r\nchapter main {\r\n") + c.body + "}\r\n");
      game.Write("long.wav", longWave);
      GameRunResult r = RunGame(game.path(), {test::WaitRunning(), test::SleepFor(500), quit}, {.timeLimitMs = 60000});
      EXPECT_EQ(r.exitCode, 0) << r.Describe();
      EXPECT_TRUE(r.actionsDone) << r.Describe();
      EXPECT_GE(r.msToExit, 0);
      EXPECT_LT(r.msToExit, kQuitToleranceMs) << r.Describe();
    }
  }
}

}  // namespace
}  // namespace orv
