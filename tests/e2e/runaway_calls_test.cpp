// Games whose chapters call themselves or each other without end: the chain of
// contexts stops at its bound with one line on stderr, the program's memory
// stays where it is, and SIGTERM ends it at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "script/script_context.h"
#include "support/game_ini.h"
#include "support/game_runner.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using test::GameAction;
using test::GameRunResult;

// Links behind the normal chain's head.
std::string ChainLinks() {
  std::lock_guard lock(ScriptRecordsMutex());
  int links = 0;
  for (const ScriptContext* c = GetScriptRuntime().normalChain.next; c; c = c->next) ++links;
  return std::to_string(links);
}

// The resident memory of the game's process, in kB.
std::string ResidentKb() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return "?";
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, status))
    if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
  std::fclose(status);
  return std::to_string(kb);
}

std::vector<std::string> LinesWith(const std::string& text, const std::string& word) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.find(word) != std::string::npos) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

TEST(RunawayCalls, ChaptersCallingWithoutEndStopAtTheBoundAndEndOnSigterm) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
  } cases[] = {
      {"a chapter calling itself",
       {{"main.txt", "// runaway\r\nchapter main {\r\n  call_chapter main.txt->main;\r\n  WaitKey();\r\n}\r\n"}}},
      {"two chapters calling each other",
       {{"main.txt", "// runaway\r\nchapter main {\r\n  call_chapter other.txt->main;\r\n  WaitKey();\r\n}\r\n"},
        {"other.txt", "// runaway\r\nchapter main {\r\n  call_chapter main.txt->main;\r\n  WaitKey();\r\n}\r\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir game;
    game.Write("system/System.ini", test::MinimalSystemIni("main.txt"));
    for (const auto& [name, text] : c.files) game.Write(name, text);
    const std::vector<GameAction> actions = {
        test::ProbeUntil("links", std::to_string(kMaxChainLinks), ChainLinks, 60000),
        test::WaitForInput(60000),
        test::Probe("before", ResidentKb),
        test::SleepFor(2000),
        test::Probe("after", ResidentKb),
        test::Probe("linksAfter", ChainLinks),
        test::SendSigterm(),
    };
    const GameRunResult r = test::RunGame(game.path(), actions, {.timeLimitMs = 120000});
    ASSERT_TRUE(r.actionsDone) << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_EQ(r.probes.at("linksAfter"), std::to_string(kMaxChainLinks));
    // The deepest chapter's call is refused with one line that names the
    // file and the chapter it calls; that chapter then waits for a key.
    const std::vector<std::string> lines = LinesWith(r.errorOutput, "call_chapter");
    ASSERT_EQ(lines.size(), 1u) << r.errorOutput;
    const std::string file = c.files.size() == 1 || kMaxChainLinks % 2 == 1 ? "main.txt" : "other.txt";
    EXPECT_NE(lines[0].find("call_chapter: \"" + file + "\": the chapter \"main\" is not called"), std::string::npos)
        << lines[0];
    const long before = std::stol(r.probes.at("before")), after = std::stol(r.probes.at("after"));
    EXPECT_LT(after - before, 8 * 1024) << "kB resident before " << before << ", after " << after;
    // An idle machine ends in well under a second.
    EXPECT_LT(r.msToExit, 5000) << r.Describe();
  }
}

}  // namespace
}  // namespace orv
