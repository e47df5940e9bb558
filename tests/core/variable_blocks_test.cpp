/*
 * Turns the two halves of the variable store, names with # being global and names with $ local,
 * into byte blocks and back. A block is a 16-byte header holding a mark, a format marker, the
 * total size and the record count, followed by one slot of 1024 bytes for each used variable. The
 * store outlives a single test, so the fixture clears both halves first. The tests go from exact
 * bytes through a round trip to texts that do not fit and blocks that are damaged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/byte_reader.h"
#include "core/variable_store.h"

namespace orv {
namespace {

class VariableBlocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearGlobalVariables();
    ClearLocalVariables();
  }
};

// Lowest byte first, whatever the machine's own order: 0xF1F122C4 becomes C4 22 F1 F1.
std::vector<uint8_t> Le32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
void Append(std::vector<uint8_t>& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

TEST_F(VariableBlocksTest, EmptyBlockIsItsHeader) {
  std::vector<uint8_t> block = SerializeGlobalVariables();
  // After the mark and the format marker come the total size, 16 for the header alone, and a count
  // of 0.
  std::vector<uint8_t> expected = {'K', 'V', 'S', 'G', 0xC4, 0x22, 0xF1, 0xF1, 16, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(block, expected);
  std::vector<uint8_t> local = SerializeLocalVariables();
  ASSERT_EQ(local.size(), 16u);
  EXPECT_EQ(std::memcmp(local.data(), "KVSL", 4), 0);
}

TEST_F(VariableBlocksTest, GoldenBytesOfTwoRecords) {
  SetVariableNumber("#n", 1.5);
  UpdateVariable("#t", [](ScriptVariable& v) {
    v.type = kVarText;
    v.text = "hi";
    v.key = "k";
  });
  std::vector<uint8_t> block = SerializeGlobalVariables();
  std::vector<uint8_t> expected;
  Append(expected, "KVSG");
  Append(expected, Le32(0xF1F122C4));
  Append(expected, Le32(16 + 2 * 1024));
  Append(expected, Le32(2));
  // Builds the expected slot by hand: a type byte, the name, four zeros, eight bytes of value, the
  // text, four zeros, the key and four zeros. The fixed parts add up to 1 + 4 + 8 + 4 + 4 = 21
  // bytes.
  auto slot = [&](uint8_t type, std::string_view name, const std::vector<uint8_t>& value, std::string_view text,
                  std::string_view key) {
    size_t start = expected.size();
    expected.push_back(type);
    Append(expected, name);
    Append(expected, Le32(0));
    Append(expected, value);
    Append(expected, text);
    Append(expected, Le32(0));
    Append(expected, key);
    Append(expected, Le32(0));
    // Pads with zeros from this slot's own start, so the next slot begins exactly 1024 bytes
    // later.
    expected.resize(start + 1024, 0);
  };
  slot(2, "#n", {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, "", "");  // 1.5
  slot(1, "#t", std::vector<uint8_t>(8, 0), "hi", "k");
  EXPECT_EQ(block, expected);
}

TEST_F(VariableBlocksTest, RoundTripKeepsTypesTextsKeysAndOrder) {
  SetVariableNumber("$num", -2.25);
  SetVariableText("$text", "\x82\xa0\x82\xa2 x");  // "あい x"
  GetOrCreateVariable("$untyped");
  UpdateVariable("$arr/0", [](ScriptVariable& v) { v.key = "red"; v.value = 4; });
  SetVariableNumber("$gone", 1);
  DeleteVariables("$gone");  // a hole is not written
  std::vector<ScriptVariable> before = SnapshotVariables(VariableHalf::kLocal);
  std::vector<uint8_t> block = SerializeLocalVariables();
  ASSERT_EQ(block.size(), 16 + 1024 * before.size());
  ClearLocalVariables();
  // Set after the block was made, so it must be gone afterwards: a restore replaces the half and
  // does not merge into it.
  SetVariableNumber("$stale", 1);
  ASSERT_EQ(RestoreLocalVariables(block.data(), block.size()), 1);
  std::vector<ScriptVariable> after = SnapshotVariables(VariableHalf::kLocal);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(before[i].name);
    EXPECT_EQ(after[i].name, before[i].name);
    EXPECT_EQ(after[i].type, before[i].type);
    EXPECT_EQ(after[i].value, before[i].value);
    EXPECT_EQ(after[i].text, before[i].text);
    EXPECT_EQ(after[i].key, before[i].key);
    // The hashes are not part of a slot, so the restore has to compute them again from name and
    // key; lookups that rely on them would miss otherwise.
    EXPECT_EQ(after[i].nameHash, before[i].nameHash);
    EXPECT_EQ(after[i].keyHash, before[i].keyHash);
  }
  EXPECT_FALSE(FindVariable("$stale").has_value());
  EXPECT_EQ(FindVariableByKey("$arr/", "red")->name, "$arr/0");
  // Lookups work on the restored half and create no duplicates.
  SetVariableNumber("$num", 3);
  // Had the lookup of $num failed after the restore, setting it would have added a second record
  // and raised the count.
  EXPECT_EQ(CountUsedVariables(VariableHalf::kLocal), before.size());
}

TEST_F(VariableBlocksTest, ALongTextIsCutSoTheRecordStaysInItsSlot) {
  // Name and key take 127 bytes each. With 1022 bytes of text and the 21 fixed bytes the record
  // would need 1297, which is 273 more than a slot has. Only the text is cut; name and key come
  // back whole.
  std::string name = "#" + std::string(126, 'n');
  std::string key(127, 'k');
  std::string text;
  for (int i = 0; i < 511; ++i) text += "\x82\xa0";  // 1022 bytes of double-byte characters
  UpdateVariable(name, [&](ScriptVariable& v) {
    v.type = kVarText;
    v.text = text;
    v.key = key;
  });
  std::vector<uint8_t> block = SerializeGlobalVariables();
  ASSERT_EQ(block.size(), 16u + 1024u);
  ClearGlobalVariables();
  ASSERT_EQ(RestoreGlobalVariables(block.data(), block.size()), 1);
  auto v = FindVariable(name);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->key, key);
  // 1024 - 21 - 127 - 127 = 749 bytes fit; a character boundary makes it 748.
  EXPECT_EQ(v->text.size(), 748u);
  EXPECT_EQ(v->text, text.substr(0, 748));
}

TEST_F(VariableBlocksTest, BadBlocksLeaveTheHalfUntouched) {
  SetVariableNumber("#a", 1);
  SetVariableNumber("#b", 2);
  std::vector<uint8_t> good = SerializeGlobalVariables();
  ClearGlobalVariables();
  // Differs from the names in the block, so a restore that cleared or filled the half before
  // refusing would show in the value or in the count.
  SetVariableNumber("#keep", 7);

  std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
  std::vector<uint8_t> wrongMarker = good;
  wrongMarker[4] ^= 1;
  std::vector<uint8_t> hugeCount = good;
  // Sets the three low bytes of the count, making it 16,777,215 records while the block holds two.
  hugeCount[12] = 0xFF;
  hugeCount[13] = 0xFF;
  hugeCount[14] = 0xFF;
  std::vector<uint8_t> zeroFirst = good;
  zeroFirst[0] = 0;
  // One byte short of a header, so not even the count can be read in full.
  std::vector<uint8_t> shortHeader(good.begin(), good.begin() + 15);
  for (const auto* bad : {&truncated, &wrongMarker, &hugeCount, &zeroFirst, &shortHeader}) {
    EXPECT_EQ(RestoreGlobalVariables(bad->data(), bad->size()), 0);
    EXPECT_EQ(FindVariable("#keep")->value, 7);
    EXPECT_EQ(CountUsedVariables(VariableHalf::kGlobal), 1u);
  }
  EXPECT_EQ(RestoreGlobalVariables(nullptr, 0), 0);
  // More records than the half holds, even with the bytes present, is refused.
  std::vector<uint8_t> tooMany(16 + 1024 * (kGlobalVariableCount + 1), 0);
  // Mark and format marker come from a valid block and the slots are really there, which leaves
  // the count as the reason for the refusal.
  std::memcpy(tooMany.data(), good.data(), 12);
  uint32_t count = kGlobalVariableCount + 1;
  std::memcpy(tooMany.data() + 12, &count, 4);
  EXPECT_EQ(RestoreGlobalVariables(tooMany.data(), tooMany.size()), 0);
  EXPECT_EQ(FindVariable("#keep")->value, 7);
}

TEST_F(VariableBlocksTest, StrangeSlotsAreReadWithinTheirBounds) {
  // A slot filled to its last byte without zeros, a duplicate name, a name of
  // the other half and an empty name.
  std::vector<uint8_t> block;
  Append(block, "KVSL");
  Append(block, Le32(0xF1F122C4));
  Append(block, Le32(0));  // the total size is not trusted
  Append(block, Le32(5));
  // Without a single zero the name has no end inside the slot, so reading must stop at the slot's
  // limit and the name is cut to kVariableNameMax. The unknown type 9 becomes kVarNone.
  std::vector<uint8_t> full(1024, 'x');
  full[0] = 9;  // unknown type
  full[1] = '$';
  Append(block, full);
  std::vector<uint8_t> dup(1024, 0);
  dup[0] = 2;
  dup[1] = '$';
  dup[2] = 'd';
  Append(block, dup);
  Append(block, dup);
  std::vector<uint8_t> other = dup;
  other[1] = '#';
  Append(block, other);
  Append(block, std::vector<uint8_t>(1024, 0));
  ASSERT_EQ(RestoreLocalVariables(block.data(), block.size()), 1);
  std::vector<ScriptVariable> all = SnapshotVariables(VariableHalf::kLocal);
  // Of five slots two remain, the overlong one and a single $d. The duplicate, the global name and
  // the empty name are dropped without making the restore fail.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].name.size(), kVariableNameMax);
  EXPECT_EQ(all[0].type, kVarNone);
  EXPECT_EQ(all[1].name, "$d");
}

}  // namespace
}  // namespace orv
