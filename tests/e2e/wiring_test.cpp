// After the program's own start-up, every service, hook and table entry that a
// lower layer declares for a higher one is filled, except those that a later
// piece of work fills: they are named below, so the list shrinks as the work
// lands and nothing is forgotten.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/game_ini.h"
#include "support/game_runner.h"
#include "support/temp_dir.h"

namespace orv {
namespace {


// Still empty in the running program, with the work that fills each.
const std::set<std::string> kPending = {
};

TEST(Wiring, EveryServiceAndHookIsFilledAfterTheRealStartUpExceptThePendingOnes) {
  test::TempDir game;
  game.Write("system/System.ini",
             test::MinimalSystemIni("main.txt", "e2e"));
  game.Write("main.txt", "// waits for input\r\nchapter main {\r\n  while (1) {\r\n    WaitKey();\r\n  }\r\n}\r\n");
  std::vector<test::GameAction> actions = {test::WaitRunning(20000), test::WaitForInput(), test::ReportWiring(),
                                           test::CloseWindow()};
  test::GameRunResult r = test::RunGame(game.path(), actions, {.timeLimitMs = 60000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  ASSERT_FALSE(r.wiring.empty());

  std::vector<std::string> missing, filledButPending;
  for (const auto& [name, state] : r.wiring) {
    const bool pending = kPending.count(name) != 0;
    if (state == "empty" && !pending) missing.push_back(name);
    if (state != "empty" && pending) filledButPending.push_back(name);
  }
  EXPECT_TRUE(missing.empty()) << "empty after start-up: " << testing::PrintToString(missing);
  EXPECT_TRUE(filledButPending.empty()) << "filled now, take them off the pending list: "
                                        << testing::PrintToString(filledButPending);
  for (const std::string& name : kPending) EXPECT_EQ(r.wiring.count(name), 1u) << "not in the report: " << name;

  // What this wiring itself carries, by name.
  for (const char* name : {"core.waitEvents.framesRunning", "core.waitEvents.navigateButtons",
                           "core.window.presentStaged", "core.window.detachDisplay", "core.input.requestSubScript",
                           "scene.scriptBlock.ended", "scene.scriptBlock.prepareFramesForWait",
                           "script.scene.updateButtons", "core.preload.imageHooks",
                           "core.systemVariables.apply", "core.input.setSkipMode", "core.input.setTextErase"})
    EXPECT_EQ(r.wiring[name], "installed") << name;
}

}  // namespace
}  // namespace orv
