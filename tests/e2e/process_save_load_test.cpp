// Saves made while a process loops, through the real start-up: the last one
// is loaded, and the process runs on from where the save found it with the
// variables of that same moment.
#include <gtest/gtest.h>

#include <string>

#include "core/settings.h"
#include "core/variable_store.h"
#include "support/game_runner.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

std::string Value(const char* name) {
  auto v = FindVariable(name);
  if (!v) return "none";
  return v->text.empty() ? std::to_string(static_cast<long long>(v->value)) : v->text;
}

// The process checks at the foot of its loop that its counters agree: a save
// that took its place and the variables from two different moments would
// make it count a step twice (or not at all) after the load.
TEST(ProcessSaveLoad, AProcessSavedWhileItLoopsRunsOnFromTheSameMomentAfterTheLoad) {
  test::TempDir game;
  game.Write("system/System.ini", std::string("[") + kSectionScript + "]\r\nstart=main.txt\r\n[" + kSectionWindow +
                                      "]\r\ntitle=process save\r\n");
  game.Write("main.txt",
             "// a process saved while it loops\r\n"
             "chapter main {\r\n"
             "  CreateProcess(\"p\", 0, 0, 0, \"spin\");\r\n"
             "  Request(\"p\", \"Start\");\r\n"
             "  while ($saves < 20) {\r\n"
             "    if ($spun > $seen) { $seen = $spun; Save(1); $saves = $saves + 1; }\r\n"
             "  }\r\n"
             "  if (#loads == 0) { #loads = 1; Load(1); }\r\n"
             "  $loadedAt = $spun;\r\n"
             "  while ($spun < $loadedAt + 20) { Wait(1); }\r\n"
             "  $ran = 1;\r\n"
             "  while (1) { WaitKey(); }\r\n"
             "}\r\n"
             "cut spin {\r\n"
             "  while (1) {\r\n"
             "    $a = $a + 1;\r\n"
             "    $k = 0;\r\n"
             "    while ($k < 2) { $k = $k + 1; $inner = $inner + 1; }\r\n"
             "    $b = $b + 1;\r\n"
             "    if ($a != $b) { $broken = $broken + 1; }\r\n"
             "    if ($inner != $b * 2) { $broken = $broken + 1; }\r\n"
             "    $spun = $spun + 1;\r\n"
             "  }\r\n"
             "}\r\n");
  const test::GameRunResult r = test::RunGame(
      game.path(),
      {test::ProbeUntil("$ran", "1", [] { return Value("$ran"); }, 60000),
       test::Probe("#loads", [] { return Value("#loads"); }), test::Probe("$broken", [] { return Value("$broken"); }),
       test::CloseWindow()},
      {.timeLimitMs = 120000});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_EQ(r.probes.at("#loads"), "1") << "the game was loaded";
  EXPECT_EQ(r.probes.at("$broken"), "none") << "the process counted a step twice or not at all";
}

}  // namespace
}  // namespace orv
