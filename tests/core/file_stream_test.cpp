/*
 * Takes file streams through open, read, seek, write, encode and decode in a temporary game
 * folder, and checks the preload table and the small-file helpers that share the same path lookup.
 * OpenFileStream binds a stream to a path and settles whether it reads the disk or a preloaded
 * block; Open, CreateForWrite or ReadAll then does the actual work. The base path, save folder and
 * preload table are global, so the fixture resets them after a test.
 */
#include "core/file_stream.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/archive.h"
#include "core/preload_table.h"
#include "core/settings.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

// Folds result and content into one string, so a single comparison covers a successful read and a
// refused one.
std::string ReadAllText(std::string_view path) {
  std::string out;
  return ReadWholeFile(path, out) ? out : "<fail>";
}

class FileStreamTest : public ::testing::Test {
 protected:
  // These settings live outside the fixture: a base path or preloaded name left behind would
  // change which file a later test reads.
  void TearDown() override {
    UnloadPreloadedFile("");
    SetBasePath("");
    SetSaveFolder("");
  }
  test::TempGameDir game;
};

TEST_F(FileStreamTest, DiskVariantOperations) {
  game.Write("Data/Text.TXT", "0123456789");
  FileStream s;
  // The name differs from the one on disk in case and separator, so the disk lookup has to bridge
  // both.
  ASSERT_EQ(OpenFileStream(s, "data\\text.txt"), 1);
  ASSERT_EQ(s.Open(), 1);
  EXPECT_EQ(s.size, 10);
  char buf[8] = {};
  EXPECT_EQ(s.Read(buf, 2, 2), 2u);
  EXPECT_EQ(std::string(buf, 4), "0123");
  // Ten bytes minus 3 gives position 7; the relative seek then moves to 8, which leaves two bytes
  // of the eight requested.
  EXPECT_EQ(s.Seek(-3, 2), 0);
  EXPECT_EQ(s.Tell(), 7);
  EXPECT_EQ(s.Seek(1, 1), 0);
  EXPECT_EQ(s.Read(buf, 1, 8), 2u);
  EXPECT_EQ(std::string(buf, 2), "89");
  EXPECT_EQ(s.Write("x", 1, 1), 0u) << "opened for reading";
  // The short read left the position at the end, yet all ten bytes come back: ReadAll does not
  // depend on the current position.
  ASSERT_EQ(s.ReadAll(), 1);
  EXPECT_EQ(s.View(), "0123456789");
  // 10 + 1151 = 1161, rounded down to 1152, plus 64 gives 1216. The room past the content holds
  // the zero that Text() relies on.
  EXPECT_EQ(s.data.size(), 1216u) << "(10 + 1151) rounded down to 64, plus 64";
  EXPECT_EQ(s.Text()[10], '\0');
  EXPECT_EQ(s.Release(), 1);
  EXPECT_EQ(s.ops, nullptr);
  EXPECT_EQ(s.ReadAll(), 0) << "a released stream does nothing";

  ASSERT_EQ(OpenFileStream(s, "data/missing.txt"), 1) << "open does not look at the disk";
  EXPECT_EQ(s.Open(), 0);
  EXPECT_EQ(s.path, "") << "a failed open releases the stream";
}

TEST_F(FileStreamTest, EmptyFilesAndBadPaths) {
  game.Write("empty.txt", "");
  FileStream s;
  ASSERT_EQ(OpenFileStream(s, "empty.txt"), 1);
  ASSERT_EQ(s.Open(), 1);
  EXPECT_EQ(s.size, 0);
  EXPECT_EQ(s.ReadAll(), 0) << "an empty file cannot be read whole";

  EXPECT_EQ(OpenFileStream(s, ""), 0);
  EXPECT_EQ(OpenFileStream(s, std::string(259, 'a')), 1);
  EXPECT_EQ(OpenFileStream(s, std::string(260, 'a')), 0) << "longer than the record's path field";
}

TEST_F(FileStreamTest, ReadAllTriesBasePathThenSaveFolder) {
  game.Write("data/a.txt", "plain");
  game.Write("savedir/sys/b.dat", "saved");
  ASSERT_EQ(SetBasePath("scenario/"), 1);
  SetSaveFolder("savedir");
  // Dropping "scenario/" leaves "data/a.txt", which exists; for "sys/b.dat" that still fails, and
  // only then is "savedir/" put in front.
  EXPECT_EQ(ReadAllText("scenario/data/a.txt"), "plain") << "second try strips the base path";
  EXPECT_EQ(ReadAllText("scenario/sys/b.dat"), "saved") << "third try looks in the save folder";
  EXPECT_EQ(ReadAllText("sys/b.dat"), "saved");
  // The nine x's are as long as "scenario/", so cutting by length without comparing the text would
  // wrongly find data/a.txt.
  EXPECT_EQ(ReadAllText("xxxxxxxxxdata/a.txt"), "<fail>")
      << "a path that does not start with the base path is not cut";
  EXPECT_EQ(SetBasePath(std::string(260, 'b')), 0);
  EXPECT_EQ(GetBasePath(), "scenario/");
}

TEST_F(FileStreamTest, LooseContainersAreUnwrappedWithTheirOwnKey) {
  // The content itself begins with the container mark, which shows that unwrapped data is not
  // taken for a second container.
  const std::string content = "KVSF inside is fine\r\nsecond line";
  std::vector<uint8_t> container;
  // The key comes from the bare file name, so the container must be stored under that same name;
  // the folder part plays no role in the key.
  ASSERT_TRUE(WrapScrambledBuffer(reinterpret_cast<const uint8_t*>(content.data()), content.size(),
                                  FileNameKey("val.kvf"), container));
  game.Write("common/val.kvf", std::string(container.begin(), container.end()));
  EXPECT_EQ(ReadAllText("common/val.kvf"), content);
  EXPECT_EQ(ReadAllText("COMMON\\val.kvf"), content);

  // A container whose header is cut off is refused.
  game.Write("common/bad.kvf", std::string(container.begin(), container.begin() + 10));
  EXPECT_EQ(ReadAllText("common/bad.kvf"), "<fail>");
}

TEST_F(FileStreamTest, EncodeWriteAndReadBack) {
  game.MakeFolder("Save");
  const std::string content(5000, 'q');
  {
    FileStream s;
    ASSERT_EQ(OpenFileStream(s, "save/slot.kvf"), 1);
    ASSERT_EQ(s.CreateForWrite(), 1);
    s.SetData(content.data(), content.size());
    ASSERT_EQ(s.Encode(), 1);
    // The container adds 16 bytes to the 5000 of content.
    EXPECT_EQ(s.size, 5016);
    EXPECT_EQ(std::memcmp(s.Bytes(), "KVSF", 4), 0);
    ASSERT_EQ(s.Write(s.Bytes(), 1, static_cast<size_t>(s.size)), 5016u);
    // Decode works on the stream's own buffer; the file written just before stays a container,
    // which the read by name below unwraps again.
    ASSERT_EQ(s.Decode(), 1);
    EXPECT_EQ(s.View(), content);
  }
  EXPECT_TRUE(game.Exists("Save/slot.kvf")) << "created in the existing folder";
  EXPECT_EQ(ReadAllText("SAVE/slot.kvf"), content);

  FileStream s;
  ASSERT_EQ(OpenFileStream(s, "save/slot.kvf"), 1);
  s.SetData("plain", 5);
  EXPECT_EQ(s.Decode(), 0) << "not a container";
  EXPECT_EQ(s.View(), "plain") << "a failed decode leaves the data";
  EXPECT_EQ(s.Delete(), 1);
  EXPECT_FALSE(game.Exists("Save/slot.kvf"));
}

TEST_F(FileStreamTest, PreloadedFilesShadowTheDiskUntilUnloaded) {
  game.Write("data/a.txt", "first");
  ASSERT_EQ(PreloadFile("Data\\A.TXT", false), 1);
  EXPECT_EQ(PreloadFile("data/a.txt", false), 1) << "already preloaded";
  // Changing the disk copy after the preload makes the source of each later read visible: "first"
  // is memory, "second" is disk.
  game.Write("data/a.txt", "second");

  EXPECT_EQ(ReadAllText("data/a.txt"), "first");
  EXPECT_EQ(ReadAllText("DATA/A.TXT"), "first") << "capitals with '/' find the lower-case entry";
  EXPECT_EQ(ReadAllText("data\\a.txt"), "second") << "separators are not unified on lookup";

  FileStream s;
  ASSERT_EQ(OpenFileStream(s, "data/a.txt"), 1);
  ASSERT_NE(s.memorySource, nullptr);
  ASSERT_EQ(s.Open(), 1);
  EXPECT_EQ(s.size, 5);
  char buf[16] = {};
  EXPECT_EQ(s.Read(buf, 0, 4), 0u) << "a zero item size reads nothing";
  // One item of two bytes moves the position to 2, so the next read finds only "rst" left.
  EXPECT_EQ(s.Read(buf, 2, 1), 1u);
  EXPECT_EQ(s.Read(buf, 1, 100), 3u) << "reads clamp at the end";
  EXPECT_EQ(std::string(buf, 3), "rst");
  EXPECT_EQ(s.Read(buf, 1, 1), 0u);
  // 5 - 2 = 3. The disk variant adds the offset instead, so the same arguments mean different
  // positions in the two variants.
  EXPECT_EQ(s.Seek(2, 2), 0);
  EXPECT_EQ(s.Tell(), 3) << "memory seeks from the end subtract the offset";
  EXPECT_EQ(s.Seek(100, 0), 0);
  EXPECT_EQ(s.Read(buf, 1, 1), 0u) << "a position past the end reads nothing";
  EXPECT_EQ(s.Seek(0, 7), -1);
  EXPECT_EQ(s.Write("x", 1, 1), 0u);
  EXPECT_EQ(s.CreateForWrite(), 0);

  EXPECT_EQ(UnloadPreloadedFile("DATA/A.TXT"), 1);
  EXPECT_EQ(UnloadPreloadedFile("data/a.txt"), 0);
  // Unloading removes only the table entry; the open stream still refers to the block, so the
  // block must outlive its entry.
  EXPECT_EQ(s.ReadAll(), 1) << "a stream keeps its block after the unload";
  EXPECT_EQ(s.View(), "first");
  EXPECT_EQ(ReadAllText("data/a.txt"), "second");
  EXPECT_EQ(PreloadFile("data/missing.txt", false), 0);
}

TEST_F(FileStreamTest, PreloadTableHoldsAtMost1024Files) {
  // Writes one file more than there are slots, so the refusal of the last one comes from the full
  // table and not from a missing file.
  for (int i = 0; i <= kPreloadSlots; ++i) game.Write("p/" + std::to_string(i), "x");
  for (int i = 0; i < kPreloadSlots; ++i) ASSERT_EQ(PreloadFile("p/" + std::to_string(i), false), 1) << i;
  EXPECT_EQ(PreloadFile("p/1024", false), 0);
  EXPECT_EQ(PreloadFile("p/7", false), 1) << "a preloaded name still succeeds";
  EXPECT_EQ(UnloadPreloadedFile(""), 1);
  EXPECT_EQ(PreloadFile("p/1024", false), 1);
}

TEST_F(FileStreamTest, SmallFilesAndExistence) {
  game.Write("small.txt", "abc");
  game.Write("big.txt", std::string(1500, 'z'));
  char buffer[1024];
  // Filled with non-zero bytes so that the terminator after "abc" has to come from ReadSmallFile.
  std::memset(buffer, 'x', sizeof buffer);
  ASSERT_EQ(ReadSmallFile(buffer, "small.txt"), 1);
  EXPECT_STREQ(buffer, "abc");
  ASSERT_EQ(ReadSmallFile(buffer, "BIG.TXT"), 1);
  // A longer file is cut to 1024 bytes and fills the buffer with no terminator, so such a result
  // must not be used as a C string.
  EXPECT_EQ(std::string(buffer, 1024), std::string(1024, 'z'));
  EXPECT_EQ(ReadSmallFile(buffer, "none.txt"), 0);
  EXPECT_EQ(buffer[0], '\0');

  EXPECT_EQ(FileExists("SMALL.TXT"), 1);
  EXPECT_EQ(FileExists("*.txt"), 1);
  EXPECT_EQ(FileExists("none.txt"), 0);
  EXPECT_EQ(FileExists(""), 0);
}

}  // namespace
}  // namespace orv
