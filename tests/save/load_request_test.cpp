// The Load command's request: a slot is read and checked whole before it is
// held; a slot that fails leaves everything as it was and says why in one
// line; a second request while one is held is refused; buffers read ahead
// stand in for the files only when they hold that slot.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/engine_state.h"
#include "platform/byte_reader.h"
#include "save/load_game.h"
#include "save/load_slot_check.h"
#include "save/save_game.h"
#include "save/slot_store.h"
#include "save_fixture.h"
#include "support/failure_lines.h"

namespace orv {
namespace {

using test::SaveFolderTest;

class LoadRequestTest : public SaveFolderTest {
 protected:
  void SetUp() override {
    SaveFolderTest::SetUp();
    // A slot can be loaded only when its script was running.
    ASSERT_TRUE(WaitUntil([&] { return MainContext().running.load() != 0; }));
    SetVariableNumber("$gen", 1);
    ASSERT_EQ(Save(1), 1);
  }
  void TearDown() override {
    ClearLoadRequest();
    FreePreloadBuffers();
    SaveFolderTest::TearDown();
  }
  std::string PathOf(const std::string& relative) const { return dir.path() + "/" + relative; }
  // Replaces a file with plain bytes (readers take a block without its container).
  void Put(const std::string& relative, const std::vector<uint8_t>& bytes) {
    std::ofstream(PathOf(relative), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

TEST_F(LoadRequestTest, ASlotThatPassesIsHeldOnceAndASecondRequestIsRefused) {
  test::FailureLines lines;
  ASSERT_EQ(RequestLoad(1, true), 1) << lines.Joined();
  EXPECT_EQ(PendingLoadSlot(), 1);
  EXPECT_TRUE(PendingDeleteAfterLoad());
  EXPECT_TRUE(lines.Lines().empty()) << lines.Joined();

  EXPECT_EQ(RequestLoad(1, false), 0);
  EXPECT_EQ(lines.Count("already pending"), 1) << lines.Joined();
  EXPECT_EQ(PendingLoadSlot(), 1);
  EXPECT_TRUE(PendingDeleteAfterLoad()) << "the held request is kept as it was";

  ClearLoadRequest();
  EXPECT_EQ(PendingLoadSlot(), 0);
  EXPECT_FALSE(PendingDeleteAfterLoad());
  EXPECT_EQ(RequestLoad(1, false), 1) << "a cleared request makes room for the next";
}

TEST_F(LoadRequestTest, ASlotThatFailsAnyCheckIsRefusedWithOneLineAndNothingChanged) {
  const auto before = Files();
  const std::vector<uint8_t> script = Block("0001/script.kvf");
  const std::vector<uint8_t> frames = Block("0001/frames.kvf");
  const std::vector<uint8_t> backlog = Block("0001/bklg.kvf");
  const std::vector<uint8_t> variables = Block("0001/val.kvf");
  ASSERT_FALSE(script.empty() || frames.empty() || backlog.empty() || variables.empty());
  struct Case {
    const char* what;
    const char* file;  // the file the line must name
    std::function<void()> damage;
  };
  const Case cases[] = {
      {"a truncated file", "script.kvf",
       [&] {
         const std::string bytes = before.at("0001/script.kvf");
         Put("0001/script.kvf", std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
       }},
      {"random bytes of the same size", "frames.kvf",
       [&] {
         std::vector<uint8_t> noise(before.at("0001/frames.kvf").size());
         uint32_t x = 12345;
         for (uint8_t& b : noise) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
         Put("0001/frames.kvf", noise);
       }},
      {"a wrong marker", "frames.kvf",
       [&] {
         std::vector<uint8_t> b = frames;
         PutU32(b, 4, 0x12345678);
         Put("0001/frames.kvf", b);
       }},
      {"a zero-length file", "bklg.kvf", [&] { Put("0001/bklg.kvf", {}); }},
      {"a missing file", "val.kvf", [&] { std::filesystem::remove(PathOf("0001/val.kvf")); }},
      {"more variables than the block holds", "val.kvf",
       [&] {
         std::vector<uint8_t> b = variables;
         PutU32(b, 12, 1000);
         Put("0001/val.kvf", b);
       }},
      {"a backlog longer than its bytes", "bklg.kvf",
       [&] {
         std::vector<uint8_t> b = backlog;
         PutU32(b, 8, static_cast<uint32_t>(b.size() + 2));
         b.resize(b.size() + 1);  // the head still fits its own size field
         Put("0001/bklg.kvf", b);
       }},
      {"a script state of no context", "script.kvf",
       [&] {
         std::vector<uint8_t> b = script;
         PutU32(b, 12, 0);
         Put("0001/script.kvf", b);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage();
    const auto damaged = Files();
    test::FailureLines lines;
    EXPECT_EQ(RequestLoad(1, true), 0);
    ASSERT_EQ(lines.Lines().size(), 1u) << lines.Joined();
    EXPECT_NE(lines.Lines()[0].find(c.file), std::string::npos) << lines.Joined();
    EXPECT_EQ(PendingLoadSlot(), 0);
    EXPECT_FALSE(PendingDeleteAfterLoad());
    EXPECT_TRUE(Files() == damaged) << "the slot's files are left as they were";
    // The slot as it was saved passes again.
    for (const auto& [name, bytes] : before)
      std::ofstream(PathOf(name), std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
  }
  EXPECT_EQ(RequestLoad(1, false), 1);
}

TEST_F(LoadRequestTest, BuffersReadAheadStandInOnlyForTheirOwnSlotAndOnlyWhole) {
  SetVariableNumber("$gen", 2);
  ASSERT_EQ(Save(2), 1);
  ASSERT_EQ(PreloadSaveSlot(2), 1);
  CheckedSlot checked;
  std::string file, why;
  ASSERT_TRUE(ReadCheckedSlot(1, checked, file, why)) << why;
  EXPECT_FALSE(checked.fromPreload) << "slot 1 comes from its files, not from slot 2's buffers";

  std::filesystem::remove_all(PathOf("0002"));
  ASSERT_TRUE(ReadCheckedSlot(2, checked, file, why)) << file << ": " << why;
  EXPECT_TRUE(checked.fromPreload);
  EXPECT_EQ(checked.blocks[kVariablesBlock], PreloadBuffers().blocks[kVariablesBlock]);

  // A buffer that is missing leaves the files to stand for all four: here
  // they are gone, so the slot is refused.
  PreloadBuffers().blocks[kBacklogBlock].clear();
  EXPECT_FALSE(ReadCheckedSlot(2, checked, file, why));
  EXPECT_NE(file.find("0002"), std::string::npos) << file;
}

TEST_F(LoadRequestTest, ALoadAskedForWhileTheLastOneFinishesBecomesCurrentWhenTheStepClears) {
  ASSERT_EQ(RequestLoad(1, true), 1);
  std::unique_ptr<CheckedSlot> taken = TakeCheckedSlot();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->slot, 1);
  SetVariableNumber("$gen", 2);
  ASSERT_EQ(Save(2), 1);
  // The script the load let run again asks for the next load before the
  // step has deleted and cleared the first.
  EXPECT_EQ(RequestLoad(2, false), 1);
  EXPECT_EQ(RequestLoad(1, false), 0) << "one waiting load at a time";
  EXPECT_EQ(PendingLoadSlot(), 1) << "the load in progress keeps its slot";
  EXPECT_TRUE(PendingDeleteAfterLoad());
  ClearLoadRequest();
  EXPECT_EQ(PendingLoadSlot(), 2);
  EXPECT_FALSE(PendingDeleteAfterLoad());
  taken = TakeCheckedSlot();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->slot, 2);
}

TEST_F(LoadRequestTest, NothingIsHeldWhileSavingIsDisabledOrForNoSlot) {
  SetSavingEnabled(0);
  EXPECT_EQ(RequestLoad(1, false), 0);
  SetSavingEnabled(1);
  test::FailureLines lines;
  for (int slot : {-1, 0, 9}) EXPECT_EQ(RequestLoad(slot, false), 0) << slot;
  EXPECT_EQ(lines.Lines().size(), 3u) << lines.Joined();
  EXPECT_EQ(PendingLoadSlot(), 0);
}

}  // namespace
}  // namespace orv
