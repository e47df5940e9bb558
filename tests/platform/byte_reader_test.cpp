/*
 * Checks that ByteReader returns what ByteWriter wrote, in the same order and widths, and that a
 * failed read makes the reader fail for good.
 */
#include "platform/byte_reader.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(ByteReader, RoundTripsWhatTheWriterWrote) {
  ByteWriter w;
  w.U8(7);
  w.U16(0xBEEF);
  w.U32(0xF1F122C4);
  w.I32(-5);
  w.F64(2.5);
  w.FixedString("abc", 8);
  ByteReader r(w.bytes());
  EXPECT_EQ(r.U8(), 7);
  EXPECT_EQ(r.U16(), 0xBEEF);
  EXPECT_EQ(r.U32(), 0xF1F122C4u);
  EXPECT_EQ(r.I32(), -5);
  EXPECT_EQ(r.F64(), 2.5);
  EXPECT_EQ(r.FixedString(8), "abc");
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteReader, ReadingPastTheEndFailsAndStaysFailed) {
  const uint8_t data[3] = {1, 2, 3};
  ByteReader r(data, sizeof data);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.U8(), 0);  // even though a byte is there, a failed reader reads nothing
  EXPECT_TRUE(r.View(1).empty());
}

TEST(ByteReader, RecordCountsAreCheckedBeforeAllocation) {
  const uint8_t data[16] = {};
  ByteReader r(data, sizeof data);
  // Four records of 4 bytes fill the 16 bytes exactly and are allowed; five would need 20.
  EXPECT_TRUE(r.NeedRecords(4, 4, 100));
  EXPECT_FALSE(ByteReader(data, sizeof data).NeedRecords(5, 4, 100));
  EXPECT_FALSE(ByteReader(data, sizeof data).NeedRecords(0xFFFFFFFFull, 4, 100));
  // Records of size 0 fit in any data, so here the limit of 2 has to refuse the count.
  EXPECT_FALSE(ByteReader(data, sizeof data).NeedRecords(3, 0, 2));
  ByteReader s(data, sizeof data);
  // Position 17 is beyond the end of 16 bytes.
  EXPECT_FALSE(s.Seek(17));
}

}  // namespace
}  // namespace orv
