// Large zero-filled blocks mapped in 2 MiB pages.
#include "platform/zeroed_pages.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>

namespace orv {
namespace {

TEST(ZeroedPages, BlocksAreAlignedZeroAndWholeUpToTheirLastByte) {
  for (size_t bytes : {size_t{1}, kZeroedPagesMinBytes, size_t{1024} * 578 * 4, size_t{5} << 20}) {
    SCOPED_TRACE(bytes);
    for (int round = 0; round < 2; ++round) {
      auto* block = static_cast<unsigned char*>(AllocZeroedPages(bytes));
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (size_t{2} << 20), 0u);
      EXPECT_EQ(block[0], 0);
      EXPECT_EQ(block[bytes / 2], 0);
      EXPECT_EQ(block[bytes - 1], 0);
      std::memset(block, 0xA5, bytes);  // a dirty block must never come back
      FreeZeroedPages(block, bytes);
    }
  }
  EXPECT_EQ(AllocZeroedPages(0), nullptr);
  EXPECT_EQ(AllocZeroedPages(size_t{1} << 62), nullptr);
  FreeZeroedPages(nullptr, 100);
}

TEST(ZeroedPages, FreeingGivesTheWholeRoundedBlockBack) {
  const size_t bytes = (size_t{2} << 20) + 4096;
  auto* block = static_cast<unsigned char*>(AllocZeroedPages(bytes));
  ASSERT_NE(block, nullptr);
  block[bytes - 1] = 1;
  FreeZeroedPages(block, bytes);
  // mincore fails with ENOMEM on pages that are not mapped.
  unsigned char state = 0;
  EXPECT_NE(mincore(block, 4096, &state), 0);
  EXPECT_NE(mincore(block + (size_t{4} << 20) - 4096, 4096, &state), 0);
}

}  // namespace
}  // namespace orv
