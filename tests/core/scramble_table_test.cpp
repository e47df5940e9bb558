/*
 * Rebuilds the scramble table from its seed and checks that the unscramble table undoes it.
 */
#include "core/scramble_table.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>

namespace orv {
namespace {

TEST(ScrambleTable, IsThePermutationOfTheDocumentedShuffle) {
  std::array<uint8_t, 256> table;
  std::iota(table.begin(), table.end(), 0);
  uint32_t state = kScrambleShuffleSeed;
  for (int i = 255; i > 0; --i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // The modulus is i + 1, so an entry may stay in place; using i would give another permutation.
    std::swap(table[static_cast<size_t>(i)], table[state % static_cast<uint32_t>(i + 1)]);
  }
  EXPECT_EQ(table, kScrambleTable);

  std::array<bool, 256> seen{};
  for (uint8_t v : kScrambleTable) seen[v] = true;
  for (int b = 0; b < 256; ++b) {
    EXPECT_TRUE(seen[static_cast<size_t>(b)]) << b;
    EXPECT_EQ(kUnscrambleTable[kScrambleTable[static_cast<size_t>(b)]], b);
  }
}

}  // namespace
}  // namespace orv
