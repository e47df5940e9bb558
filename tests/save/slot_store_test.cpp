// The slot store: saving slots into their folders, the existence test, the
// preload buffers and deleting slots and the shared files.
#include <gtest/gtest.h>

#include <cstring>

#include "core/save_block_checks.h"
#include "save/save_game.h"
#include "save/save_paths.h"
#include "save/slot_store.h"
#include "save_fixture.h"

namespace orv {
namespace {

using test::SaveFolderTest;

// Gives an empty string for a block under four bytes, so a failure message can print a damaged or
// empty block without reading past its end.
std::string Magic(const std::vector<uint8_t>& block) {
  return block.size() >= 4 ? std::string(block.begin(), block.begin() + 4) : std::string();
}

TEST_F(SaveFolderTest, SlotsSaveIntoTheirNumberedFoldersAsWholeBlocks) {
  SetVariableNumber("$gen", 3);
  SetVariableNumber("#seen", 1);
  // Folder names are padded to four digits and not cut beyond that: 1 becomes 0001, while 12345
  // keeps its five digits.
  for (int slot : {1, 7, 12345}) ASSERT_EQ(Save(slot), 1) << slot;
  for (const char* folder : {"0001", "0007", "12345"}) {
    SCOPED_TRACE(folder);
    for (const SlotBlockFile& f : kSlotBlockFiles) {
      const std::vector<uint8_t> block = Block(std::string(folder) + "/" + f.name);
      EXPECT_TRUE(HeadsSaveBlock(block, f.magic)) << f.name << " holds " << Magic(block);
      ByteReader in(block);
      SaveBlockHeader head;
      ASSERT_TRUE(ReadSaveBlockHeader(in, head));
      EXPECT_EQ(head.totalSize, block.size()) << f.name << ": the stated size is the block's";
    }
    EXPECT_FALSE(dir.Exists(std::string(folder) + "/.pending")) << "pending files were put in place";
  }
  EXPECT_TRUE(HeadsSaveBlock(Block("common/val.kvf"), "KVSG"));
  EXPECT_FALSE(Block("common/cqst.kvf").empty());
  EXPECT_EQ(SaveSlotExists(1), 1);
  EXPECT_EQ(SaveSlotExists(12345), 1);
  EXPECT_EQ(SaveSlotExists(2), 0);
  // The shared files were just written, yet slot 0 does not count as an existing slot. Saving and
  // deleting give 0 a meaning of its own; the existence test does not.
  EXPECT_EQ(SaveSlotExists(0), 0);
  EXPECT_EQ(SaveSlotExists(-1), 0);
  // Nothing but the slots, the shared files and the images folder is left.
  for (const auto& [name, bytes] : Files())
    EXPECT_TRUE(name.starts_with("0001/") || name.starts_with("0007/") || name.starts_with("12345/") ||
                name.starts_with("common/"))
        << name;
}

TEST_F(SaveFolderTest, ASlotExistsOnlyWhenEachOfItsBlocksReadsBack) {
  ASSERT_EQ(Save(3), 1);
  ASSERT_EQ(SaveSlotExists(3), 1);
  // Writing the thumbnail before removing it gives the same state whether or not the save made
  // one: the file is certainly gone when the slot is tested.
  dir.Write("0003/thum.kvf", "");
  std::filesystem::remove(dir.Path("0003/thum.kvf"));
  EXPECT_EQ(SaveSlotExists(3), 1) << "the thumbnail is not needed";
  const std::string frames = dir.Read("0003/frames.kvf");
  struct Case {
    const char* what;
    const char* file;
    std::string bytes;
  };
  // The cut frames lose only their last three bytes, so a look at the start of the file would
  // still pass. The backlog under the frames' name is a sound file of the wrong kind, which only
  // the check of its magic can tell.
  const Case cases[] = {
      {"empty frames", "0003/frames.kvf", ""},
      {"cut container", "0003/frames.kvf", frames.substr(0, frames.size() - 3)},
      {"another block's file", "0003/frames.kvf", dir.Read("0003/bklg.kvf")},
      {"damaged shared file", "common/val.kvf", "KVSF no container"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case puts the kept bytes back, so faults do not add up and every row starts from a
    // whole slot.
    const std::string kept = dir.Read(c.file);
    dir.Write(c.file, c.bytes);
    EXPECT_EQ(SaveSlotExists(3), 0);
    // Preloading reads the slot's own blocks only. A damaged common/val.kvf therefore makes the
    // slot count as missing while its preload still gives 1; the three frames cases fail both.
    EXPECT_EQ(PreloadSaveSlot(3), std::string(c.file) == "common/val.kvf" ? 1 : 0);
    dir.Write(c.file, kept);
  }
  std::filesystem::remove(dir.Path("0003/bklg.kvf"));
  EXPECT_EQ(SaveSlotExists(3), 0);
}

TEST_F(SaveFolderTest, PreloadBuffersHoldTheSlotTheyWereFilledFrom) {
  SetVariableNumber("$gen", 9);
  ASSERT_EQ(Save(4), 1);
  ASSERT_EQ(PreloadSaveSlot(4), 1);
  EXPECT_EQ(PreloadBuffers().slot, 4);
  // Buffers and kSlotBlockFiles share one order, so index i means the same block in both.
  // Reordering one alone breaks this pairing.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(HeadsSaveBlock(PreloadBuffers().blocks[i], kSlotBlockFiles[i].magic)) << i;
    EXPECT_EQ(PreloadBuffers().blocks[i], Block(std::string("0004/") + kSlotBlockFiles[i].name));
  }
  // A failed preload also drops what was held: slot 4's blocks must not stay behind and pass for
  // slot 5's. A slot number of 0 marks the buffers as empty.
  EXPECT_EQ(PreloadSaveSlot(5), 0) << "no such slot";
  EXPECT_EQ(PreloadBuffers().slot, 0);
  for (const auto& b : PreloadBuffers().blocks) EXPECT_TRUE(b.empty());
  EXPECT_EQ(PreloadSaveSlot(0), 0);
  EXPECT_EQ(PreloadSaveSlot(-4), 0);
}

TEST_F(SaveFolderTest, DeletingASlotRemovesItsFolderAndEveryImageIndex) {
  ASSERT_EQ(Save(2), 1);
  ASSERT_EQ(Save(3), 1);
  // Images with gaps: all of slot 2's go, slot 3's stay.
  for (const char* name : {"images/0002_0000.kvf", "images/0002_0001.kvf", "images/0002_0004.kvf",
                           "images/0002_0999.kvf", "images/0003_0000.kvf"})
    dir.Write(name, "KVSI");
  // The indices 0, 1, 4 and 999 matter: a deletion that counted up and stopped at the first
  // missing file would end at 2 and leave the last two behind.
  EXPECT_EQ(DeleteSaveSlot(2), 1);
  EXPECT_FALSE(dir.Exists("0002"));
  for (const auto& [name, bytes] : Files()) EXPECT_FALSE(name.starts_with("images/0002_")) << name;
  EXPECT_TRUE(dir.Exists("images/0003_0000.kvf"));
  EXPECT_EQ(SaveSlotExists(3), 1);
  EXPECT_EQ(DeleteSaveSlot(2), 1) << "a missing slot is passed over";
  EXPECT_EQ(DeleteSaveSlot(-2), 0);
  EXPECT_TRUE(dir.Exists("0003/val.kvf"));
}

TEST_F(SaveFolderTest, DeletingSlotZeroTakesBothSharedFilesAndKeepsWhatElseIsThere) {
  ASSERT_EQ(Save(1), 1);
  dir.Write("common/val.kvf.damaged-20260101-000000", "old bytes");
  EXPECT_EQ(DeleteSaveSlot(0), 1);
  EXPECT_FALSE(dir.Exists("common/val.kvf"));
  EXPECT_FALSE(dir.Exists("common/cqst.kvf"));
  EXPECT_EQ(dir.Read("common/val.kvf.damaged-20260101-000000"), "old bytes");
  EXPECT_TRUE(dir.Exists("0001/script.kvf"));
  for (const auto& [name, bytes] : Files()) EXPECT_FALSE(name.starts_with(".save-")) << name;
}

TEST_F(SaveFolderTest, SlotZeroWritesOnlyTheSharedFilesAndDisabledSavingNothing) {
  ASSERT_EQ(Save(0), 1);
  std::vector<std::string> names;
  for (const auto& [name, bytes] : Files()) names.push_back(name);
  // The vectors are compared by position, so this relies on Files() giving its names in sorted
  // order, cqst before val.
  EXPECT_EQ(names, (std::vector<std::string>{"common/cqst.kvf", "common/val.kvf"}));

  test::TempDir other;
  // The folder named here has not been made yet. Its absence at the end shows that disabled
  // saving, which still reports 1, does not even create the save folder.
  SetSaveFolder(other.path() + "/save");
  SetSavingEnabled(0);
  EXPECT_EQ(Save(1), 1);
  EXPECT_EQ(Save(0), 1);
  EXPECT_FALSE(other.Exists("save"));
}

TEST_F(SaveFolderTest, ASlotBelowZeroIsRefusedWithOneLine) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(Save(-1), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_TRUE(Files().empty());
}

}  // namespace
}  // namespace orv
