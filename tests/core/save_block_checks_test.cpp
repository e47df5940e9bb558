/*
 * Checks the 16-byte head of a save block: its exact bytes, reading it back, and the test that
 * decides whether some bytes start with a given block.
 */
#include "core/save_block_checks.h"

#include <gtest/gtest.h>

#include <vector>

namespace orv {
namespace {

// The stated size and the real length are independent, so a block can lie about itself; a length
// below 16 cuts the head.
std::vector<uint8_t> Block(std::string_view magic, uint32_t size, uint32_t count, size_t bytes) {
  ByteWriter out;
  WriteSaveBlockHeader(out, magic, size, count);
  out.bytes().resize(bytes, 0);
  return out.bytes();
}

TEST(SaveBlockHeader, WritesSixteenLittleEndianBytesAndReadsThemBack) {
  const std::vector<uint8_t> b = Block("KVSD", 0x20, 3, 16);
  // Magic, marker, total size and count take four bytes each, low byte first, so 0x20 is stored as
  // 20 00 00 00.
  const std::vector<uint8_t> expected = {'K', 'V', 'S', 'D', 0xC4, 0x22, 0xF1, 0xF1,
                                         0x20, 0, 0, 0, 3, 0, 0, 0};
  EXPECT_EQ(b, expected);
  ByteReader in(b);
  SaveBlockHeader h;
  ASSERT_TRUE(ReadSaveBlockHeader(in, h));
  EXPECT_TRUE(h.HasMagic("KVSD"));
  EXPECT_EQ(h.marker, kSaveBlockMarker);
  EXPECT_EQ(h.totalSize, 0x20u);
  EXPECT_EQ(h.count, 3u);
  ByteReader shortIn(b.data(), 15);
  EXPECT_FALSE(ReadSaveBlockHeader(shortIn, h));
}

// The stated size must lie between 16 and the bytes present: with 40 bytes, 40 passes and 41
// fails.
TEST(SaveBlockHeader, HeadsABlockOnlyWithItsMagicMarkerAndASizeWithinTheBytes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    bool heads;
  };
  std::vector<uint8_t> badMarker = Block("KVSS", 16, 0, 16);
  badMarker[5] ^= 1;
  const Case cases[] = {
      {"whole", Block("KVSS", 40, 1, 40), true},
      {"head alone", Block("KVSS", 16, 0, 16), true},
      {"more bytes than stated", Block("KVSS", 16, 0, 20), true},
      {"other magic", Block("KVSL", 16, 0, 16), false},
      {"marker", badMarker, false},
      {"size past the bytes", Block("KVSS", 41, 1, 40), false},
      {"size below the head", Block("KVSS", 15, 0, 16), false},
      {"truncated head", Block("KVSS", 16, 0, 12), false},
  };
  for (const Case& c : cases) EXPECT_EQ(HeadsSaveBlock(c.block, "KVSS"), c.heads) << c.what;
}

}  // namespace
}  // namespace orv
