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
  game.Write("file.txt", "x");
  elsewhere.Write("target.kvf", "outside");
  ASSERT_EQ(symlink(elsewhere.path().c_str(), game.Path("out").c_str()), 0);
  ASSERT_EQ(symlink(game.Path("Data/sub").c_str(), game.Path("inner").c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.Path("target.kvf").c_str(), game.Path("Data/last.kvf").c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.Path("none.kvf").c_str(), game.Path("Data/Dangling.kvf").c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.Path("target.kvf").c_str(), (save.path() + "/slot.kvf").c_str()), 0);
  SetSaveFolder(save.path());
  struct Case {
    std::string name;
    std::string path;  // empty: refused
  } cases[] = {
      {"shot.kvf", "shot.kvf"},
      {"./shot.kvf", "./shot.kvf"},
      {"Data\\sub\\shot.kvf", "Data/sub/shot.kvf"},
      {"DATA\\SUB\\shot.kvf", "DATA/SUB/shot.kvf"},  // folders matched ignoring case
      {"inner/shot.kvf", "inner/shot.kvf"},          // a link that stays inside
      {game.path() + "/Data/shot.kvf", game.path() + "/Data/shot.kvf"},
      {save.path() + "/shot.kvf", save.path() + "/shot.kvf"},
      {save.path() + "\\shot.kvf", save.path() + "/shot.kvf"},
      // Climbing, even where it would resolve inside.
      {"../x.kvf", ""},
      {"Data/sub/../shot.kvf", ""},
      {"Data/../../x.kvf", ""},
      {"..\\x", ""},
      {"a\\..\\..\\b", ""},
      {save.path() + "/../x.kvf", ""},
      // Links leading out, in the folder or as the last component.
      {"out/x.kvf", ""},
      {"OUT/x.kvf", ""},
      {game.path() + "/out/x.kvf", ""},
      {"Data/last.kvf", ""},
      {"data/LAST.KVF", ""},      // the write would match the link's name
      {"Data/dangling.kvf", ""},  // a link to nothing yet
      {save.path() + "/slot.kvf", ""},
      // Outside, missing or not a folder.
      {elsewhere.path() + "/x.kvf", ""},
      {"/etc/x.kvf", ""},
      {"/x.kvf", ""},
      {"missing/x.kvf", ""},
      {"file.txt/x.kvf", ""},
      // Not a plain name.
      {"", ""},
      {"Data/", ""},
      {"Data/.", ""},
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
