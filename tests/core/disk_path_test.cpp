/*
 * Exercises path lookup that ignores case and takes both separators, against real files in a
 * temporary game folder. Relative paths resolve inside that folder, and existing names keep their
 * spelling on disk whatever the caller writes. Lookups go through a cached folder listing, so
 * several tests look, change the disk and look again.
 */
#include "core/disk_path.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace orv {
namespace {

// "表" is 0x95 0x5C: its trail byte is a backslash.
constexpr char kHyo[] = "\x95\x5C";

TEST(DiskPath, FindsLooseFilesInAnyCaseWithEitherSeparator) {
  test::TempGameDir game;
  game.Write("Data/BG/Title01.PNG", "png");
  // A folder whose name ends in the backslash byte: splitting at each 0x5C would break this path
  // apart.
  game.Write(std::string("Data/") + kHyo + "/Face.txt", "face");
  struct Case {
    std::string path;
    std::string expected;
  } cases[] = {
      {"Data/BG/Title01.PNG", "png"},
      {"data/bg/title01.png", "png"},
      {"DATA\\bg\\TITLE01.png", "png"},
      {"./data\\Bg/title01.Png", "png"},
      {game.path() + "/DATA/bg/title01.png", "png"},
      {std::string("data\\") + kHyo + "\\FACE.TXT", "face"},
  };
  for (const Case& c : cases) {
    FILE* f = OpenDiskFile(c.path, "rb");
    // Stops here on a failed open, since fread must not get a null stream.
    ASSERT_NE(f, nullptr) << c.path;
    char buf[16] = {};
    size_t n = fread(buf, 1, sizeof buf, f);
    fclose(f);
    EXPECT_EQ(std::string(buf, n), c.expected) << c.path;
    EXPECT_TRUE(DiskPathExists(c.path)) << c.path;
  }
  // First a missing file in an existing folder, then a missing folder on the way.
  EXPECT_EQ(OpenDiskFile("data/bg/missing.png", "rb"), nullptr);
  EXPECT_FALSE(DiskPathExists("data/nothing/title01.png"));
}

TEST(DiskPath, WritesResolveFoldersAndKeepTheNewName) {
  test::TempGameDir game;
  game.MakeFolder("Save/Common");
  // A lookup fills the listing cache before the file exists.
  EXPECT_FALSE(DiskPathExists("save/common/Val.kvf"));
  FILE* f = OpenDiskFile("save\\COMMON\\Val.kvf", "wb");
  ASSERT_NE(f, nullptr);
  fputs("x", f);
  fclose(f);
  EXPECT_TRUE(game.Exists("Save/Common/Val.kvf"));
  EXPECT_TRUE(DiskPathExists("save/common/val.KVF")) << "the cache is refreshed after a creation";
  // Writing the same name in another case replaces the file instead of adding one.
  f = OpenDiskFile("save/common/VAL.KVF", "wb");
  ASSERT_NE(f, nullptr);
  fputs("yy", f);
  fclose(f);
  EXPECT_EQ(game.Read("Save/Common/Val.kvf"), "yy");
  // Exists compares the exact spelling here, so this shows that no second file was made.
  EXPECT_FALSE(game.Exists("Save/Common/VAL.KVF"));
  // Opening for writing creates a file but not its folder.
  EXPECT_EQ(OpenDiskFile("nofolder/x.txt", "wb"), nullptr);

  EXPECT_TRUE(DeleteDiskFile("SAVE/common/val.kvf"));
  EXPECT_FALSE(game.Exists("Save/Common/Val.kvf"));
  EXPECT_FALSE(DeleteDiskFile("SAVE/common/val.kvf"));
}

TEST(DiskPath, AtomicWritesReplaceWholeFiles) {
  test::TempGameDir game;
  game.Write("Save/Common/Val.kvf", "old");
  // The length is passed separately: 9 bytes, without the terminating zero.
  ASSERT_TRUE(WriteDiskFileAtomically("save\\common\\VAL.KVF", "new bytes", 9));
  EXPECT_EQ(game.Read("Save/Common/Val.kvf"), "new bytes") << "the existing file is replaced in its own case";
  ASSERT_TRUE(WriteDiskFileAtomically("save/common/New.kvf", "n", 1));
  EXPECT_EQ(game.Read("Save/Common/New.kvf"), "n");
  EXPECT_FALSE(WriteDiskFileAtomically("save/missing/x.kvf", "n", 1));
  EXPECT_EQ(ListDiskFolder(game.Path("Save/Common")), (std::vector<std::string>{"New.kvf", "Val.kvf"}))
      << "no temporary file is left behind";
}

TEST(DiskPath, WildcardsAndFolders) {
  test::TempGameDir game;
  game.Write("Movie/Op.MPG", "m");
  EXPECT_TRUE(DiskPathExists("movie/*.mpg"));
  // The "?" stands for one character, so "o?" matches "Op".
  EXPECT_TRUE(DiskPathExists("MOVIE\\o?.mpg"));
  EXPECT_FALSE(DiskPathExists("movie/*.ogg"));
  EXPECT_FALSE(DiskPathExists(""));

  // The first level resolves to the existing "Movie", and the new levels keep the caller's
  // spelling.
  EXPECT_TRUE(CreateDiskFolders("movie/a/B/c"));
  EXPECT_TRUE(game.Exists("Movie/a/B/c"));
  EXPECT_FALSE(game.Exists("movie")) << "the existing folder is reused in its own case";
  EXPECT_TRUE(CreateDiskFolders("MOVIE/A/b/C")) << "existing levels resolve in any case";
  EXPECT_FALSE(CreateDiskFolders("movie/op.mpg/x")) << "a file is no folder";
}

TEST(DiskPath, ListingsAreSortedIgnoringCase) {
  test::TempDir dir;
  // With case ignored, "A.kva" comes before "a2.kva" because "." (0x2E) sorts below "2" (0x32).
  for (const char* name : {"b.kva", "A.kva", "c.kva", "a2.kva"}) dir.Write(name, "");
  EXPECT_EQ(ListDiskFolder(dir.path()), (std::vector<std::string>{"A.kva", "a2.kva", "b.kva", "c.kva"}));
}

}  // namespace
}  // namespace orv
