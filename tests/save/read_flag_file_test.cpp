// The read-flag file common/cqst.kvf: written and read back, refused whole
// when damaged, and a damaged file kept aside rather than written over.
#include <gtest/gtest.h>

#include "platform/byte_reader.h"
#include "save/read_flag_file.h"
#include "save_fixture.h"

namespace orv {
namespace {

using test::SaveFolderTest;

// Checks the read-flag list at two levels. Two tests build and parse the bare record in memory;
// the last one goes through the shared list and the file in the test's save folder. Entry makes
// the input for all of them and takes length from the flag bytes, so the two agree. The file test
// empties the shared list before its own entry and again before the load, so what it then finds
// can only come from the file.
ReadFlagsEntry Entry(std::string name, std::vector<uint8_t> flags) {
  ReadFlagsEntry e;
  e.name = std::move(name);
  e.length = static_cast<uint32_t>(flags.size());
  e.flags = std::move(flags);
  return e;
}

TEST(ReadFlagRecord, RoundTripsAndLaysOutEntriesAsStored) {
  const std::vector<ReadFlagsEntry> entries = {Entry("main.txt", {1, 0, 1}), Entry("b.txt", {})};
  const std::vector<uint8_t> record = BuildReadFlagRecord(entries);
  // A 4-byte count, then per entry a 4-byte length, a 260-byte name and one byte per flag: 4 + 267
  // + 264 = 535. An entry without flags still takes its 264 bytes.
  ASSERT_EQ(record.size(), 4u + (4 + 260 + 3) + (4 + 260));
  ByteReader in(record);
  EXPECT_EQ(in.U32(), 2u);
  EXPECT_EQ(in.U32(), 3u);
  EXPECT_EQ(in.FixedString(260), "main.txt");
  std::vector<ReadFlagsEntry> back;
  ASSERT_TRUE(ParseReadFlagRecord(record, back, nullptr));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].name, "main.txt");
  EXPECT_EQ(back[0].flags, (std::vector<uint8_t>{1, 0, 1}));
  EXPECT_EQ(back[1].length, 0u);
  const std::vector<uint8_t> none = {0, 0, 0, 0};
  // back still holds two entries here, so the empty result also shows that parsing replaces the
  // list.
  EXPECT_TRUE(ParseReadFlagRecord(none, back, nullptr));
  EXPECT_TRUE(back.empty()) << "n = 0 is an empty list";
}

TEST(ReadFlagRecord, DamagedRecordsAreRefusedWhole) {
  const std::vector<uint8_t> good = BuildReadFlagRecord({Entry("a.txt", {1, 1}), Entry("b.txt", {0, 1, 1})});
  auto patched = [&good](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
    return b;
  };
  auto cut = [&good](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)); };
  std::vector<uint8_t> trailing = good;
  trailing.push_back(0);
  std::vector<uint8_t> unended = good;
  std::fill(unended.begin() + 8, unended.begin() + 8 + 260, 'x');
  struct Case {
    const char* what;
    std::vector<uint8_t> record;
  };
  // Offsets in the good record: count at 0, first length at 4, first name at 8, first flags at
  // 268. With the first length at 3 instead of 2, the second entry would start one byte late and
  // its length would read as 0x62000000.
  const Case cases[] = {
      {"nothing", {}},
      {"a short count", {1, 0}},
      {"one entry too many", patched(0, {3, 0, 0, 0})},
      {"one entry too few", patched(0, {1, 0, 0, 0})},
      {"a huge count", patched(0, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"flags past the end", patched(4, {0xF0, 0xFF, 0xFF, 0x7F})},
      {"a length one too long", patched(4, {3, 0, 0, 0})},
      {"cut inside a name", cut(100)},
      {"cut inside the flags", cut(good.size() - 1)},
      {"bytes after the last entry", trailing},
      {"a name without its end", unended},
      {"an empty name", patched(8, {0})},
      {"a flag of 2", patched(4 + 4 + 260, {2})},
  };
  for (const Case& c : cases) {
    // The stale entry shows that a refusal also clears the output, so no caller goes on with old
    // or half-read entries.
    std::vector<ReadFlagsEntry> out = {Entry("stale", {1})};
    std::string why;
    EXPECT_FALSE(ParseReadFlagRecord(c.record, out, &why)) << c.what;
    EXPECT_TRUE(out.empty()) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

TEST_F(SaveFolderTest, TheReadFlagFileIsWrittenAndReadBackAndADamagedOneKeptAside) {
  FreeReadFlags();
  AddReadFlagsEntry(Entry("seen.txt", {1, 1, 0, 1}));
  ASSERT_EQ(SaveReadFlags(), 1);
  FreeReadFlags();
  ASSERT_EQ(LoadReadFlags(), 1);
  std::vector<ReadFlagsEntry> now = SnapshotReadFlags();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0].name, "seen.txt");
  EXPECT_EQ(now[0].flags, (std::vector<uint8_t>{1, 1, 0, 1}));

  const std::string damaged = "KVSF but no container of ours";
  dir.Write("common/cqst.kvf", damaged);
  testing::internal::CaptureStderr();
  EXPECT_EQ(LoadReadFlags(), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_TRUE(SnapshotReadFlags().empty());
  EXPECT_FALSE(dir.Exists("common/cqst.kvf"));
  int kept = 0;
  // The name aside has a further ending, so it is found by its prefix and counted only if its
  // bytes are unchanged.
  for (const auto& [name, bytes] : Files())
    if (name.starts_with("common/cqst.kvf.damaged-")) kept += bytes == damaged;
  EXPECT_EQ(kept, 1) << "the damaged bytes survive aside";
  FreeReadFlags();
}

}  // namespace
}  // namespace orv
