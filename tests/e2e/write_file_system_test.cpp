// WriteFile, System and F1 through the program's own start-up: the files a
// script may write and where, and what reaches a fake xdg-open placed first
// on PATH (the System targets and the save folder).
#include <SDL.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/settings.h"
#include "support/game_ini.h"
#include "support/game_runner.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

// The key is derived from the name, so the caller passes the name the script wrote the file under.
// Bytes that do not unwrap come back as a fixed text, which makes the comparison fail with a
// readable message.
std::string Unwrapped(const std::string& container, const std::string& name) {
  std::vector<uint8_t> content;
  if (!UnwrapScrambledBuffer(reinterpret_cast<const uint8_t*>(container.data()), container.size(),
                             FileNameKey(name), content))
    return "(not a container)";
  return std::string(content.begin(), content.end());
}

TEST(WriteFileE2e, WritesPlainOrEncodedOnlyInsideTheGameAndSaveFolders) {
  test::TempDir game, elsewhere;
  // Seen from the script, "link\x.txt" is an ordinary relative name without "..": only resolving
  // the link shows that it leaves the game folder.
  ASSERT_EQ(symlink(elsewhere.path().c_str(), game.Path("link").c_str()), 0);
  // Names that would land outside when not refused, unique to this run.
  const std::string tag = std::filesystem::path(game.path()).filename().string();
  // The parent folder is shared with other runs, so a fixed name could be found there from
  // somebody else's run.
  const std::string parentName = "orv_wf_" + tag;
  // "sub\" and a folder of 120 bytes, then names of 135 and 134 bytes: 260 and 259 bytes in all.
  const std::string deep = "sub\\" + std::string(120, 'd') + "\\";
  // "sub\" (4), the folder (120) and "\" (1) make 125 bytes. With 131 + 4 = 135 more the name has
  // 260 and must be refused; without its first letter it has 259 and must be written.
  const std::string longName = std::string(131, 'n') + ".txt";
  // The folder exists beforehand, so the 260-byte name cannot be absent merely because its folder
  // was missing.
  game.MakeFolder("sub/" + std::string(120, 'd'));
  game.Write("system/System.ini", test::MinimalSystemIni("main.txt", "writefile"));
  // The third argument picks the form: "false" in either case writes plain bytes, while no
  // argument or another word such as "no" gives a container. In "sub\..\..\" the first ".." only
  // cancels "sub" and the second one climbs out of the game folder.
  game.Write("main.txt",
             "// WriteFile\r\n"
             "chapter main {\r\n"
             "  WriteFile(\"note.txt\", \"hello note\");\r\n"
             "  WriteFile(\"plain.txt\", \"hello plain\", \"false\");\r\n"
             "  WriteFile(\"other.txt\", \"hello other\", \"no\");\r\n"
             "  WriteFile(\"sub\\deep.txt\", \"deep\", \"FALSE\");\r\n"
             "  WriteFile(\"" + elsewhere.path() + "/abs.txt\", \"x\", \"FALSE\");\r\n"
             "  WriteFile(\"..\\" + parentName + "\", \"x\", \"FALSE\");\r\n"
             "  WriteFile(\"sub\\..\\..\\" + parentName + "b\", \"x\", \"FALSE\");\r\n"
             "  WriteFile(\"" + deep + longName + "\", \"x\", \"FALSE\");\r\n"
             "  WriteFile(\"" + deep + longName.substr(1) + "\", \"259\", \"FALSE\");\r\n"
             "  WriteFile(\"link\\x.txt\", \"x\", \"FALSE\");\r\n"
             "  WriteFile(\"notext.txt\");\r\n"
             "  WriteFile(\"emptytext.txt\", \"\");\r\n"
             "  $text = \"from a variable\";\r\n"
             "  $path = String(\"%s/saved.txt\", #SYSTEM_save_path);\r\n"
             "  WriteFile($path, $text, \"FALSE\");\r\n"
             "  Message(\"e2e\", \"writes done\");\r\n"
             "  while (1) { WaitKey(); }\r\n"
             "}\r\n");
  test::GameRunResult r = test::RunGame(game.path(), {test::WaitForInput(), test::CloseWindow()});
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  // The message comes after the last write, so its text proves that no refused write stopped the
  // script.
  EXPECT_NE(r.errorOutput.find("writes done"), std::string::npos) << r.errorOutput;

  EXPECT_EQ(Unwrapped(game.Read("note.txt"), "note.txt"), "hello note");
  EXPECT_EQ(game.Read("plain.txt"), "hello plain");
  EXPECT_EQ(Unwrapped(game.Read("other.txt"), "other.txt"), "hello other");
  EXPECT_EQ(game.Read("sub/deep.txt"), "deep");
  const std::string deepFolder = "sub/" + std::string(120, 'd') + "/";
  EXPECT_EQ(game.Read(deepFolder + longName.substr(1)), "259");
  EXPECT_EQ(game.Read("save/saved.txt"), "from a variable");
  EXPECT_FALSE(elsewhere.Exists("abs.txt"));
  EXPECT_FALSE(elsewhere.Exists("x.txt"));
  const std::string parent = std::filesystem::path(game.path()).parent_path().string();
  // The two climbing names differ by the final "b", so a failure tells which form got through.
  EXPECT_FALSE(std::filesystem::exists(parent + "/" + parentName));
  EXPECT_FALSE(std::filesystem::exists(parent + "/" + parentName + "b"));
  EXPECT_FALSE(game.Exists(deepFolder + longName));
  // A missing text and an empty one both leave no file at all, not an empty one.
  EXPECT_FALSE(game.Exists("notext.txt"));
  EXPECT_FALSE(game.Exists("emptytext.txt"));
}

// A fake xdg-open that writes its arguments, one per line after their count,
// into a file of its own in the folder it lives in.
void InstallFakeOpener(const std::string& dir) {
  const std::string fake = dir + "/xdg-open";
  // The arguments go to a temporary name first and the finished file is renamed, so a reader
  // polling the folder cannot see half a record. The shell's process id in the name keeps runs
  // apart.
  std::ofstream(fake) << "#!/bin/sh\n"
                         "d=$(dirname \"$0\")\n"
                         "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$d/tmp.$$\"\n"
                         "mv \"$d/tmp.$$\" \"$d/opened.$$\"\n";
  ASSERT_EQ(chmod(fake.c_str(), 0755), 0);
}

// What the fake was given: one entry per run ("count\nargument...").
std::multiset<std::string> Opened(const std::string& dir) {
  // A multiset, since the order of directory entries says nothing about the order of the runs, and
  // the same target opened twice must count as two.
  std::multiset<std::string> runs;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().starts_with("opened.")) runs.insert(test::ReadFileBytes(e.path().string()));
  return runs;
}

// Children of this process, running or zombies.
int ChildCount() {
  int count = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(e.path().string() + "/stat");
    std::string line;
    // Entries that are not processes, and processes that end during the walk, give no line and are
    // passed over.
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
    // The command name stands in parentheses and may itself hold spaces or ")", so reading starts
    // after the last one: "42 (a) b) S 7" leaves "S 7", state S and parent 7.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state = 0;
    long parent = 0;
    rest >> state >> parent;
    count += parent == static_cast<long>(getpid());
  }
  return count;
}

TEST(SystemE2e, OnlyWebAddressesAndGameFilesReachTheOpenerAndF1OpensTheSaveFolder) {
  test::TempDir game, elsewhere, bin;
  InstallFakeOpener(bin.path());
  game.Write("docs/readme.txt", "r");
  game.Write("run.sh", "#!/bin/sh\n");
  // The script has its execute bit set, while nothing here sets one on app.desktop: the two must
  // be refused on different grounds.
  ASSERT_EQ(chmod(game.Path("run.sh").c_str(), 0755), 0);
  game.Write("app.desktop", "[Desktop Entry]\n");
  // The target really exists, so "out\secret.txt" cannot be refused just for being missing.
  elsewhere.Write("secret.txt", "s");
  ASSERT_EQ(symlink(elsewhere.path().c_str(), game.Path("out").c_str()), 0);
  game.Write("system/System.ini", test::MinimalSystemIni("main.txt", "system"));
  game.Write("main.txt",
             "// System\r\n"
             "chapter main {\r\n"
             "  System(\"OPEN:https://a b;x\");\r\n"
             "  System(\"OPEN:file:///etc/passwd\");\r\n"
             "  System(\"OPEN:javascript:x\");\r\n"
             "  System(\"OPEN:httpx:x\");\r\n"
             "  System(\"OPEN:docs\\readme.txt\");\r\n"
             "  System(\"OPEN:out\\secret.txt\");\r\n"
             "  System(\"OPEN:docs\\..\\run.sh\");\r\n"
             "  System(\"OPEN:run.sh\");\r\n"
             "  System(\"OPEN:app.desktop\");\r\n"
             "  System(\"open:docs\\readme.txt\");\r\n"
             "  Message(\"e2e\", \"system done\");\r\n"
             "  while (1) { WaitKey(); }\r\n"
             "}\r\n");
  // getenv returns null for an unset variable, from which no string may be built. The copy is
  // needed because setenv replaces the value.
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The fake's folder comes first to win over a real opener; the old path stays behind it because
  // the fake needs dirname and mv.
  setenv("PATH", (bin.path() + ":" + oldPath).c_str(), 1);
  const std::string dir = bin.path();
  auto runs = [dir] { return std::to_string(Opened(dir).size()); };
  // The openers run beside the game, so their count is polled. Both script runs must be in before
  // F1 is pressed, or the third could not be put down to the key. The fake renames its file before
  // it exits, so the child may outlive the count of 3 and is awaited last.
  test::GameRunResult r = test::RunGame(
      game.path(), {test::WaitForInput(), test::ProbeUntil("before-f1", "2", runs), test::PressKey(SDLK_F1),
                    test::ProbeUntil("after-f1", "3", runs),
                    test::ProbeUntil("children", "0", [] { return std::to_string(ChildCount()); }),
                    test::CloseWindow()});
  // Restored before the assertions, since a failed ASSERT leaves the test at once and later tests
  // would inherit the changed PATH.
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_NE(r.errorOutput.find("system done"), std::string::npos) << r.errorOutput;
  EXPECT_EQ(r.probes["before-f1"], "2");
  EXPECT_EQ(r.probes["after-f1"], "3");
  EXPECT_EQ(r.probes["children"], "0") << "no zombie child remains";
  const std::string real = std::filesystem::canonical(game.path()).string();
  // The leading 1 shows that the address arrived as one argument, its space and semicolon
  // untouched by a shell. The readme appears once although two calls name it: the lower-case
  // "open:" does not count as the command.
  EXPECT_EQ(Opened(bin.path()), (std::multiset<std::string>{"1\nhttps://a b;x\n", "1\n" + real + "/docs/readme.txt\n",
                                                             "1\n" + real + "/save\n"}));
}

TEST(SystemE2e, WithoutXdgOpenOneLineAndTheGameGoesOn) {
  test::TempDir game, empty;
  game.Write("docs/readme.txt", "r");
  game.Write("system/System.ini", test::MinimalSystemIni("main.txt", "system"));
  game.Write("main.txt",
             "// System without an opener\r\n"
             "chapter main {\r\n"
             "  System(\"OPEN:docs\\readme.txt\");\r\n"
             "  Message(\"e2e\", \"still running\");\r\n"
             "  while (1) { WaitKey(); }\r\n"
             "}\r\n");
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  // PATH is replaced, not extended, so an opener installed on the machine cannot be found either.
  setenv("PATH", empty.path().c_str(), 1);
  test::GameRunResult r = test::RunGame(game.path(), {test::WaitForInput(), test::CloseWindow()});
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_TRUE(r.actionsDone) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_NE(r.errorOutput.find("still running"), std::string::npos) << r.errorOutput;
  const std::string& err = r.errorOutput;
  size_t lines = 0;
  // Each mention of the name is counted, and the single failed call may leave just one.
  for (size_t at = err.find("xdg-open"); at != std::string::npos; at = err.find("xdg-open", at + 1)) ++lines;
  EXPECT_EQ(lines, 1u) << err;
}

}  // namespace
}  // namespace orv
