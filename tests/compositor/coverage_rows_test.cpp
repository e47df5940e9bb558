// The SIMD coverage rows against the scalar reference: every destination
// value under every coverage, and random rows of every length around the
// register widths.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "compositor/coverage_rows.h"

namespace orv {
namespace {

std::vector<CoverageRowFn> SimdForms() {
  std::vector<CoverageRowFn> forms{CoverageRowSse2};
  if (BlendLevelSupported(BlendLevel::Avx2)) forms.push_back(CoverageRowAvx2);
  return forms;
}

TEST(CoverageRows, ScalarKnownValues) {
  struct Case {
    uint32_t d;
    uint8_t c;
    uint32_t colour, want;
  } cases[] = {
      {0x80000000, 255, 0xFF0000, 0x80FE0000},  // alpha stays; 255 never reaches the colour
      {0x12345678, 0, 0xFFFFFF, 0x12345678},    // no coverage, no change
      {0x00FFFFFF, 128, 0x000000, 0x007F7F7F},  // floor of a negative step: 255 - 127.5 -> 127
      {0x00000000, 1, 0xFFFFFF, 0x00000000},
  };
  for (const Case& k : cases) {
    uint32_t d = k.d;
    CoverageRowScalar(&d, &k.c, 1, k.colour);
    EXPECT_EQ(d, k.want) << std::hex << k.d << " c " << int{k.c};
  }
}

TEST(CoverageRows, EveryDestinationUnderEveryCoverage) {
  // Rows of 256 pixels whose channels run through every value, one row per
  // coverage, for colours at both ends and between.
  for (uint32_t colour : {0x000000u, 0xFFFFFFu, 0x7F00C3u, 0x01FE80u}) {
    for (int c = 0; c < 256; ++c) {
      std::vector<uint32_t> reference(256);
      for (uint32_t v = 0; v < 256; ++v) reference[v] = (255 - v) << 24 | v << 16 | (v ^ 0x5A) << 8 | (255 - v);
      const std::vector<uint8_t> cover(256, static_cast<uint8_t>(c));
      const std::vector<uint32_t> start = reference;
      CoverageRowScalar(reference.data(), cover.data(), 256, colour);
      for (CoverageRowFn form : SimdForms()) {
        std::vector<uint32_t> row = start;
        form(row.data(), cover.data(), 256, colour);
        ASSERT_EQ(row, reference) << "colour " << std::hex << colour << " coverage " << std::dec << c;
      }
    }
  }
}

TEST(CoverageRows, RandomRowsOfEveryLengthAndOffset) {
  std::mt19937 rng(43);
  for (int trial = 0; trial < 2000; ++trial) {
    const int32_t count = static_cast<int32_t>(rng() % 40), offset = static_cast<int32_t>(rng() % 8);
    std::vector<uint32_t> start(static_cast<size_t>(count + offset + 8));
    for (uint32_t& p : start) p = rng();
    std::vector<uint8_t> cover(start.size());
    for (uint8_t& c : cover) {
      const uint32_t pick = rng() % 4;  // glyphs are mostly clear or solid
      c = pick == 0 ? 0 : pick == 1 ? 255 : static_cast<uint8_t>(rng());
    }
    const uint32_t colour = rng() & 0xFFFFFF;
    std::vector<uint32_t> reference = start;
    CoverageRowScalar(reference.data() + offset, cover.data() + offset, count, colour);
    for (CoverageRowFn form : SimdForms()) {
      std::vector<uint32_t> row = start;
      form(row.data() + offset, cover.data() + offset, count, colour);
      ASSERT_EQ(row, reference) << "trial " << trial << " count " << count << " offset " << offset;
    }
  }
}

}  // namespace
}  // namespace orv
