// Where scripts may have files written: the game folder and the save folder.
#include "core/write_path.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "core/settings.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

TEST(WritePathTest, OnlyTheGameAndSaveFoldersAreWritable) {
  test::TempGameDir game;
  test::TempDir save, elsewhere;
  game.MakeFolder("Data/sub");
  ASSERT_EQ(symlink(elsewhere.path().c_str(), game.Path("out").c_str()), 0);
  SetSaveFolder(save.path());
  struct Case {
    std::string name;
    std::string path;  // empty: refused
  } cases[] = {
      {"shot.kvf", "shot.kvf"},
      {"Data\\sub\\shot.kvf", "Data/sub/shot.kvf"},
      {"Data/sub/../shot.kvf", "Data/sub/../shot.kvf"},  // resolves inside
      {game.path() + "/Data/shot.kvf", game.path() + "/Data/shot.kvf"},
      {save.path() + "/shot.kvf", save.path() + "/shot.kvf"},
      {save.path() + "\\shot.kvf", save.path() + "/shot.kvf"},
      {"../x.kvf", ""},
      {"Data/../../x.kvf", ""},
      {"out/../../x.kvf", ""},  // climbs through a link that leads outside
      {game.path() + "/out/x.kvf", ""},
      {elsewhere.path() + "/x.kvf", ""},
      {save.path() + "/../x.kvf", ""},
      {"/etc/x.kvf", ""},
      {"missing/../x.kvf", ""},  // no such folder to resolve
      {"", ""},
      {"Data/", ""},
      {"Data/..", ""},
      {std::string("a\0b.kvf", 7), ""},
      {std::string(259, 'n'), std::string(259, 'n')},
      {std::string(260, 'n'), ""},
      {std::string(300, 'n'), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckedWritePath(c.name), c.path) << c.name;
  SetSaveFolder("");
  EXPECT_EQ(CheckedWritePath(save.path() + "/shot.kvf"), "") << "no save folder set";
}

}  // namespace
}  // namespace orv
