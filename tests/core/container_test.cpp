/*
 * Checks the "KVSF" container from both sides: WrapScrambledBuffer output is read back, and
 * containers built by hand in Container() reach header values that wrapping does not produce.
 * Reading undoes the scrambling first and then, if the header says so, inflates the payload up to
 * the stated length. The last tests cover InflateMemory on its own and the keys derived from file
 * names.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "core/archive.h"
#include "core/scramble_table.h"
#include "platform/byte_reader.h"

namespace orv {
namespace {

// Repeatable filler: the same seed gives the same bytes. The byte comes from bits 16 to 23 because
// the low bits of such a generator repeat after a short cycle. Seed 1 steps to 1103527590, which
// gives 0xC6 as the first byte.
std::vector<uint8_t> Bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    v[i] = static_cast<uint8_t>(seed >> 16);
  }
  return v;
}

// A container written by hand: header fields as given, payload scrambled for
// its first `scrambled` bytes with key k.
std::vector<uint8_t> Container(int32_t unpacked, int32_t count, int32_t compressed, std::vector<uint8_t> payload,
                               size_t scrambled, uint8_t k) {
  // The cast wraps the table index at 256: k = 200 and a byte of 100 give 300, so entry 44 is
  // used. `payload` is a by-value copy, so the caller's bytes stay plain for later comparison.
  for (size_t i = 0; i < scrambled && i < payload.size(); ++i)
    payload[i] = kScrambleTable[static_cast<uint8_t>(k + payload[i])];
  // Layout: letters at offset 0, unpacked length at 4, scrambled count at 8, compressed field at
  // 12, payload from 16.
  ByteWriter w;
  w.Bytes("KVSF");
  w.I32(unpacked);
  w.I32(count);
  w.I32(compressed);
  w.Bytes(payload.data(), payload.size());
  return w.bytes();
}

TEST(Container, WrapUnwrapRoundTrip) {
  std::vector<uint8_t> content = Bytes(3000, 1), container, back;
  ASSERT_TRUE(WrapScrambledBuffer(content.data(), content.size(), 0x1234, container));
  ASSERT_EQ(container.size(), content.size() + 16);
  ByteReader r(container);
  r.Skip(4);
  EXPECT_EQ(r.I32(), 3000);
  EXPECT_EQ(r.I32(), 3000) << "every byte is scrambled";
  EXPECT_EQ(r.I32(), 0);
  ASSERT_TRUE(UnwrapScrambledBuffer(container.data(), container.size(), 0x1234, back));
  EXPECT_EQ(back, content);
  // 0x1234 and 0x1334 share the low byte 0x34.
  EXPECT_TRUE(UnwrapScrambledBuffer(container.data(), container.size(), 0x1234 + 0x100, back))
      << "only the low byte of the key counts";
  EXPECT_EQ(back, content);

  std::vector<uint8_t> saved = container;
  // The header holds no checksum, so an uncompressed payload read with a wrong key gives wrong
  // bytes, not an error.
  ASSERT_TRUE(UnwrapScrambledBuffer(container.data(), container.size(), 0x35, back)) << "wrong key still succeeds";
  EXPECT_NE(back, content);
  EXPECT_EQ(container, saved) << "the caller's container is left as it was";
  // Wrapping refuses empty content, although unwrapping accepts a container that holds none.
  EXPECT_FALSE(WrapScrambledBuffer(content.data(), 0, 1, container));
  EXPECT_FALSE(WrapScrambledBuffer(nullptr, 5, 1, container));
}

TEST(Container, ScrambledCountOneCoversThe4096ByteHead) {
  std::vector<uint8_t> content = Bytes(10000, 2), back;
  // A count of 1 is a special value meaning the first 4096 bytes, not a single byte.
  std::vector<uint8_t> container = Container(10000, 1, 0, content, 4096, 77);
  ASSERT_TRUE(UnwrapScrambledBuffer(container.data(), container.size(), 77, back));
  EXPECT_EQ(back, content);
  EXPECT_EQ(std::memcmp(container.data() + 16 + 4096, content.data() + 4096, 10000 - 4096), 0)
      << "bytes beyond 4096 are stored plainly";
  // Other counts: 0 scrambles nothing, n the first n bytes, never beyond the payload.
  for (int32_t count : {0, 7, 20000}) {
    // 20000 exceeds the payload, so the expected count is cut to its 10000 bytes.
    size_t n = count > 10000 ? 10000 : static_cast<size_t>(count);
    container = Container(10000, count, 0, content, n, 9);
    ASSERT_TRUE(UnwrapScrambledBuffer(container.data(), container.size(), 9, back)) << count;
    EXPECT_EQ(back, content) << count;
  }
}

TEST(Container, CompressedPayloadIsInflated) {
  std::vector<uint8_t> content(20000, 'a'), back;
  // compress() takes the buffer size in this variable and puts the real length back, so the vector
  // starts at the upper bound and is trimmed afterwards.
  uLongf packedLength = compressBound(content.size());
  std::vector<uint8_t> packed(packedLength);
  ASSERT_EQ(compress(packed.data(), &packedLength, content.data(), content.size()), Z_OK);
  packed.resize(packedLength);
  // The zlib stream is what gets scrambled, so the reader must unscramble before it inflates. This
  // stream is far shorter than 4096 bytes, so all of it is covered.
  std::vector<uint8_t> container = Container(20000, 1, 1, packed, 4096, 200);
  ASSERT_TRUE(UnwrapScrambledBuffer(container.data(), container.size(), 200, back));
  EXPECT_EQ(back, content);
  container = Container(19999, 1, 1, packed, 4096, 200);
  EXPECT_FALSE(UnwrapScrambledBuffer(container.data(), container.size(), 200, back))
      << "a stream larger than the stated length is refused";
}

// The largest content a container of this size may claim.
size_t InflateCapForTest(const std::vector<uint8_t>& container) { return (container.size() - 16) * 1032 + 64; }

TEST(Container, DamagedContainersFailCleanly) {
  std::vector<uint8_t> content = Bytes(100, 3), container, back;
  ASSERT_TRUE(WrapScrambledBuffer(content.data(), content.size(), 5, container));
  // Every cut from 0 to 15 leaves less than a full header.
  for (size_t cut = 0; cut < 16; ++cut)
    EXPECT_FALSE(UnwrapScrambledBuffer(container.data(), cut, 5, back)) << cut;
  // The payload is 100 bytes in each case, so the first one claims just one byte too many.
  struct Case {
    const char* what;
    int32_t unpacked, count, compressed;
  } cases[] = {
      {"length beyond the payload", 101, 100, 0},
      {"huge length", 0x7FFFFFFF, 100, 0},
      {"negative length", -1, 100, 0},
      {"negative count", 100, -5, 0},
      {"huge compressed length", 0x7FFFFFFF, 100, 1},
      {"payload is no zlib stream", 100, 100, 1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = Container(c.unpacked, c.count, c.compressed, content, 100, 5);
    EXPECT_FALSE(UnwrapScrambledBuffer(bad.data(), bad.size(), 5, back)) << c.what;
  }
  // Every single bit flip of a compressed container fails or succeeds cleanly.
  std::vector<uint8_t> packed(64, 'p');
  uLongf packedLength = compressBound(packed.size());
  std::vector<uint8_t> zipped(packedLength);
  ASSERT_EQ(compress(zipped.data(), &packedLength, packed.data(), packed.size()), Z_OK);
  zipped.resize(packedLength);
  std::vector<uint8_t> good = Container(64, 1, 1, zipped, 4096, 5);
  // Walks the header as well as the payload. Bit 37, for example, is mask 0x20 in byte 4, the
  // first byte of the unpacked length.
  for (size_t bit = 0; bit < good.size() * 8; ++bit) {
    std::vector<uint8_t> bad = good;
    bad[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    // A flip may still give a readable container, so only the size of the result is limited, not
    // the outcome.
    if (UnwrapScrambledBuffer(bad.data(), bad.size(), 5, back)) {
      EXPECT_LE(back.size(), InflateCapForTest(bad));
    }
  }
  std::vector<uint8_t> empty = Container(0, 0, 0, {}, 0, 5);
  EXPECT_TRUE(UnwrapScrambledBuffer(empty.data(), empty.size(), 5, back)) << "an empty content is allowed";
  EXPECT_TRUE(back.empty());
  // Still the intact container wrapped with key 5, so the changed fourth letter is the only reason
  // to refuse it.
  std::vector<uint8_t> wrongMagic = container;
  wrongMagic[3] = 'G';
  EXPECT_FALSE(UnwrapScrambledBuffer(wrongMagic.data(), wrongMagic.size(), 5, back));
}

TEST(Container, InflateMemoryHonoursCapacityAndDamage) {
  std::vector<uint8_t> content = Bytes(5000, 4);
  uLongf packedLength = compressBound(content.size());
  std::vector<uint8_t> packed(packedLength);
  ASSERT_EQ(compress(packed.data(), &packedLength, content.data(), content.size()), Z_OK);
  packed.resize(packedLength);
  std::vector<uint8_t> out(5000);
  size_t produced = 0;
  ASSERT_TRUE(InflateMemory(out.data(), out.size(), packed.data(), packed.size(), &produced));
  EXPECT_EQ(produced, 5000u);
  EXPECT_EQ(out, content);
  // One byte of room too few is a failure, not a shortened result.
  EXPECT_FALSE(InflateMemory(out.data(), 4999, packed.data(), packed.size()));
  // Five bytes take away the 4-byte Adler-32 trailer and one byte before it.
  EXPECT_FALSE(InflateMemory(out.data(), out.size(), packed.data(), packed.size() - 5)) << "truncated";
  std::vector<uint8_t> flipped = packed;
  // Even if the damaged stream still decodes, its Adler-32 no longer matches the output.
  flipped[packed.size() / 2] ^= 0x40;
  EXPECT_FALSE(InflateMemory(out.data(), out.size(), flipped.data(), flipped.size()));
}

TEST(Container, FileNameKeyUsesTheBaseName) {
  EXPECT_EQ(FileNameKey("save\\common\\val.kvf"), FileNameKey("val.kvf"));
  EXPECT_EQ(FileNameKey("a/b/val.kvf"), FileNameKey("val.kvf"));
  // The letters differ by one, so the sums do too and the keys end up 7 apart.
  EXPECT_NE(FileNameKey("val.kvf"), FileNameKey("val.kvg"));
  // "表" ends in the byte 0x5C, which is no separator inside the character.
  EXPECT_NE(FileNameKey("d/\x95\x5C" "a.kvf"), FileNameKey("a.kvf"));
  EXPECT_EQ(FileNameKey("d/\x95\x5C" "a.kvf"), FileNameKey("\x95\x5C" "a.kvf"));
  // The sum is 696, and the unsigned arithmetic wraps modulo 2^32. Letter order does not enter
  // into it, so names made of the same bytes share a key. Both functions use this formula and
  // differ only in the seed.
  uint32_t sum = 'v' + 'a' + 'l' + '.' + 'k' + 'v' + 'f';
  EXPECT_EQ(static_cast<uint32_t>(FileNameKey("x/val.kvf")), (kFileNameSeed - sum) * 7u);
  EXPECT_EQ(static_cast<uint32_t>(HashEntryName("val.kvf")), (kEntryNameSeed - sum) * 7u);
}

}  // namespace
}  // namespace orv
