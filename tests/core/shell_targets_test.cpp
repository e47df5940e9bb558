// What the System command and the F1 key hand to the desktop's opener.
#include "core/shell_targets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/settings.h"
#include "platform/shell_open.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

// Records what would have been opened instead of running xdg-open.
class ShellTargetsTest : public ::testing::Test {
 protected:
  // The launcher records each target and returns true, so a launch counts as successful and the
  // result of OpenShellTarget depends only on whether it launched.
  void SetUp() override {
    SetShellLauncher([this](const std::string& target) {
      opened_.push_back(target);
      return true;
    });
  }
  // The recording lambda captures this, so it has to be replaced before the fixture is destroyed;
  // a later launch would otherwise write to a dead opened_.
  void TearDown() override { SetShellLauncher({}); }
  // What one System target opens: the one thing handed over, or "" for nothing.
  std::string Open(std::string_view target, std::string_view label = "", std::string_view cdPath = "",
                   const std::string& cdRoot = "") {
    opened_.clear();
    const bool result = OpenShellTarget(target, label, cdPath, cdRoot);
    // Checks both directions for every call: true must come with a recorded launch and false with
    // none, so the tables below need only list the opened text.
    EXPECT_EQ(result, !opened_.empty()) << target;
    EXPECT_LE(opened_.size(), 1u) << target;
    return opened_.empty() ? std::string() : opened_[0];
  }
  std::vector<std::string> opened_;
};

// ASSERT_EQ needs a function that returns void, and on failure it leaves this helper, not the
// calling test.
void MakeExecutable(const std::string& path) { ASSERT_EQ(chmod(path.c_str(), 0755), 0); }

TEST_F(ShellTargetsTest, WebAddressesGoOutUnchangedAndOnlyHttpAndHttps) {
  test::TempGameDir game;
  struct Case {
    std::string target, opened;
  } cases[] = {
      {"https://a b;x", "https://a b;x"},  // one argument, as written
      {"http://example.com/p?q=1&r=$(id)", "http://example.com/p?q=1&r=$(id)"},
      {"https://\x83\x51\x81\x5B\x83\x80", "https://\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0"},  // "ゲーム" in UTF-8
      {"httpx:x", ""},
      {"http:x", ""},
      {"http://", ""},
      {"HTTP://example.com", ""},  // not an address: no such file either
      {"https://a\nb", ""},
      {"https://a\tb", ""},
      {"https://a\x7F", ""},
      {"file:///etc/passwd", ""},
      {"javascript:x", ""},
  };
  // The Japanese row goes in as Shift-JIS bytes and comes out as UTF-8, so it is the characters
  // that stay unchanged, not the bytes. Spaces, semicolons and $(id) pass through as text, while a
  // newline, a tab or 0x7F refuses the whole address.
  for (const Case& c : cases) EXPECT_EQ(Open(c.target), c.opened) << c.target;
}

TEST_F(ShellTargetsTest, FilesOpenByTheirRealPathOnlyInsideTheGameFolder) {
  test::TempGameDir game;
  test::TempDir elsewhere;
  game.Write("readme.txt", "r");
  game.Write("docs/Manual.txt", "m");
  game.Write("docs/run.sh", "#!/bin/sh\n");
  MakeExecutable(game.Path("docs/run.sh"));
  game.Write("app.desktop", "[Desktop Entry]\nExec=sh\n");
  game.Write("Other.DESKTOP", "[Desktop Entry]\n");
  elsewhere.Write("secret.txt", "s");
  // Both this link and the next have names inside the game folder but real paths outside it; their
  // empty rows show that the resolved path decides.
  ASSERT_EQ(symlink(elsewhere.path().c_str(), game.Path("out").c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.Path("secret.txt").c_str(), game.Path("secret.txt").c_str()), 0);
  // The name ends in .txt but resolves to app.desktop, so the launcher check has to look at the
  // link's target, not at the name given.
  ASSERT_EQ(symlink(game.Path("app.desktop").c_str(), game.Path("entry.txt").c_str()), 0);
  ASSERT_EQ(symlink(game.Path("docs").c_str(), game.Path("alias").c_str()), 0);
  // The temporary folder may itself be reached through a link, so the expected paths are built
  // from its canonical form.
  const std::string real = std::filesystem::canonical(game.path()).string();
  struct Case {
    std::string target, opened;
  } cases[] = {
      {"readme.txt", real + "/readme.txt"},
      {"docs\\manual.TXT", real + "/docs/Manual.txt"},  // matched ignoring case
      {"./docs/Manual.txt", real + "/docs/Manual.txt"},
      {"alias/Manual.txt", real + "/docs/Manual.txt"},  // a link that stays inside
      {"docs", real + "/docs"},
      {"docs/run.sh", ""},  // a program
      {"app.desktop", ""},
      {"Other.DESKTOP", ""},
      {"entry.txt", ""},  // a link to a launcher entry
      {"out/secret.txt", ""},
      {"secret.txt", ""},
      {"docs/../readme.txt", ""},
      {"..\\readme.txt", ""},
      {game.path() + "/readme.txt", ""},  // only names below the game folder
      {"/etc/passwd", ""},
      {"missing.txt", ""},
      {"docs/", ""},
      {"", ""},
  };
  // Some refused rows would end at a real file inside the folder: docs/../readme.txt and the
  // absolute path to readme.txt are turned down for their form. A leading ./ is accepted, but
  // docs/ with its trailing slash is not, although docs opens.
  for (const Case& c : cases) EXPECT_EQ(Open(c.target), c.opened) << c.target;
}

TEST_F(ShellTargetsTest, TheDiscIsTriedOnlyWhenTheGameFileCannotBeOpenedAndOnlyInsideItsMount) {
  test::TempGameDir game;
  test::TempDir root, disc, elsewhere;
  game.Write("local.txt", "l");
  disc.Write("Extra/Movie.txt", "m");
  disc.Write("Extra/setup.exe", "x");
  MakeExecutable(disc.Path("Extra/setup.exe"));
  elsewhere.Write("secret.txt", "s");
  ASSERT_EQ(symlink(elsewhere.Path("secret.txt").c_str(), disc.Path("Extra/secret.txt").c_str()), 0);
  // root takes the place of / and is passed as cdRoot, so the disc lookup reads this made-up /proc
  // and /dev and not those of the machine running the test.
  std::filesystem::create_directories(root.path() + "/proc/self");
  std::filesystem::create_directories(root.path() + "/dev/disk/by-label");
  std::ofstream(root.path() + "/dev/sr0") << "";
  // Relative on purpose: two steps up from dev/disk/by-label is dev, so the label leads to root's
  // own dev/sr0. An absolute link would leave the made-up root.
  std::filesystem::create_symlink("../../sr0", root.path() + "/dev/disk/by-label/GAMEDISC");
  // The fifth field of a mountinfo line is the mount point, and the device follows the file system
  // type after the dash. Label GAMEDISC thus leads to /dev/sr0 and from there to disc.path(). The
  // temporary stream closes at the end of the statement, so the file is complete before the first
  // lookup.
  std::ofstream(root.path() + "/proc/self/mountinfo") << "31 1 11:0 / " << disc.path()
                                                       << " ro - iso9660 /dev/sr0 ro\n";
  const std::string realDisc = std::filesystem::canonical(disc.path()).string();
  const std::string realGame = std::filesystem::canonical(game.path()).string();
  EXPECT_EQ(Open("missing.txt", "GAMEDISC", "extra\\movie.txt", root.path()), realDisc + "/Extra/Movie.txt");
  EXPECT_EQ(Open("local.txt", "GAMEDISC", "extra\\movie.txt", root.path()), realGame + "/local.txt");
  EXPECT_EQ(Open("missing.txt", "OTHER", "extra\\movie.txt", root.path()), "");
  EXPECT_EQ(Open("missing.txt", "GAMEDISC", "", root.path()), "");
  // This and the next three calls hold the disc path to the limits of a game file: no program, no
  // link leading outside, no parent step, no absolute path.
  EXPECT_EQ(Open("missing.txt", "GAMEDISC", "Extra\\setup.exe", root.path()), "");
  EXPECT_EQ(Open("missing.txt", "GAMEDISC", "Extra\\secret.txt", root.path()), "");
  EXPECT_EQ(Open("missing.txt", "GAMEDISC", "..\\x.txt", root.path()), "");
  EXPECT_EQ(Open("missing.txt", "GAMEDISC", elsewhere.path() + "/secret.txt", root.path()), "");
  EXPECT_EQ(Open("https://x", "GAMEDISC", "extra\\movie.txt", root.path()), "https://x");
  EXPECT_EQ(Open("httpx:x", "GAMEDISC", "extra\\movie.txt", root.path()), "") << "no fallback for addresses";
}

TEST_F(ShellTargetsTest, TheSaveFolderOpensByItsRealPathWhenItExists) {
  test::TempGameDir game;
  test::TempDir save;
  // The trailing backslash must not keep the folder from being found; the expected path has none.
  SetSaveFolder(save.path() + "\\");
  opened_.clear();
  EXPECT_TRUE(OpenSaveFolderInShell());
  EXPECT_EQ(opened_, std::vector<std::string>{std::filesystem::canonical(save.path()).string()});
  opened_.clear();
  SetSaveFolder(save.path() + "/missing");
  EXPECT_FALSE(OpenSaveFolderInShell());
  // Covers an unset folder and also leaves the setting empty for whichever test runs next.
  SetSaveFolder("");
  EXPECT_FALSE(OpenSaveFolderInShell());
  EXPECT_TRUE(opened_.empty());
}

}  // namespace
}  // namespace orv
