/*
 * Checks the table that holds a coverage value for each rule level of a transition, from 0 for
 * hidden to 255 for shown. InitCoverageTable fills it for the start level and StepCoverageTable
 * then moves the threshold by an eased distance, rewriting the same memory with the same levels
 * and softness. The expected values are worked out again here, so the threshold, the slope of the
 * soft band and the rounding are all pinned. The tables sit between guard bytes, which show a
 * write past either end.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "scene/transition_coverage.h"

namespace orv {
namespace {

// A coverage table between guard bytes that must never change.
struct GuardedMap {
  static constexpr int kGuard = 32;
  std::array<uint8_t, kCoverageLevels + 2 * kGuard> bytes;
  // The fill covers the table as well, so a level that InitCoverageTable left unwritten would read
  // 0xAB, which is neither hidden nor shown.
  GuardedMap() { bytes.fill(0xAB); }
  uint8_t* map() { return bytes.data() + kGuard; }
  bool GuardsIntact() const {
    for (int i = 0; i < kGuard; ++i)
      if (bytes[i] != 0xAB || bytes[kGuard + kCoverageLevels + i] != 0xAB) return false;
    return true;
  }
};

TEST(TransitionCoverage, StartTables) {
  GuardedMap g;
  uint8_t* m = g.map();
  const double soft = TransitionSoftness(64);

  InitCoverageTable(m, 0, 255, soft);  // rising from nothing: all hidden
  for (int l = 0; l < 256; ++l) ASSERT_EQ(m[l], 0) << l;

  InitCoverageTable(m, 255, 0, soft);  // falling from everything: all shown
  for (int l = 0; l < 256; ++l) ASSERT_EQ(m[l], 255) << l;

  // Equal levels do not count as rising, so even from level 0 the table starts fully shown.
  InitCoverageTable(m, 0, 0, soft);
  for (int l = 0; l < 256; ++l) ASSERT_EQ(m[l], 255) << l;

  // Rising from 100: shown below, a band of 255 * soft / 100 per level from 100.
  InitCoverageTable(m, 100, 200, soft);
  for (int l = 0; l <= 100; ++l) ASSERT_EQ(m[l], 255) << l;
  // Fractions are cut off, not rounded: with soft at 255 / 64 the band falls about 10.16 per
  // level, so 244.84 is stored as 244.
  EXPECT_EQ(m[101], static_cast<uint8_t>(255 - 255 * soft / 100));
  EXPECT_EQ(m[125], static_cast<uint8_t>(255 - 25 * (255 * soft / 100)));
  for (int l = 101; l < 256; ++l) ASSERT_LE(m[l], m[l - 1]) << l;
  EXPECT_EQ(m[130], 0);
  EXPECT_EQ(m[255], 0);
  EXPECT_TRUE(g.GuardsIntact());
}

TEST(TransitionCoverage, RisingThresholdWithSoftBand) {
  GuardedMap g;
  uint8_t* m = g.map();
  const double soft = TransitionSoftness(64);
  InitCoverageTable(m, 0, 255, soft);
  for (int t = 0; t <= 255; t += 15) {
    StepCoverageTable(m, 0, 255, t, soft);
    // The extra 1 keeps the divisor above zero at distance 0, and at distance 255 it puts the
    // threshold at 256, past the last level, so everything is shown.
    const int e = t + 1;
    const double slope = 255.0 / e * soft;
    for (int l = 0; l < 256; ++l) {
      int expected = l <= e ? 255 : 0;
      if (l > e && 255 - (l - e) * slope >= 0) expected = static_cast<int>(255 - (l - e) * slope);
      ASSERT_EQ(m[l], expected) << "t " << t << " level " << l;
    }
  }
  EXPECT_TRUE(g.GuardsIntact());
}

TEST(TransitionCoverage, FallingThresholdClearsBehindIt) {
  GuardedMap g;
  uint8_t* m = g.map();
  const double soft = TransitionSoftness(32);
  InitCoverageTable(m, 200, 0, soft);
  StepCoverageTable(m, 200, 0, 50, soft);  // threshold 149
  for (int l = 0; l < 149; ++l) ASSERT_EQ(m[l], 255) << l;
  EXPECT_EQ(m[149], 255);
  EXPECT_EQ(m[150], static_cast<uint8_t>(255 - 255.0 / 149 * soft));
  for (int l = 150; l < 256; ++l) ASSERT_LE(m[l], m[l - 1]) << l;
  EXPECT_EQ(m[200], 0);
  // The threshold never goes below level 1, even for distances past the start.
  for (int t : {199, 200, 230, 1000}) {
    // The sum 200 - t - 1 gives 0 for 199 and -1 for 200, so the threshold has to be held at 1
    // before it divides the slope.
    StepCoverageTable(m, 200, 0, t, soft);
    EXPECT_EQ(m[0], 255);
    EXPECT_EQ(m[1], 255);
    EXPECT_EQ(m[40], 0);
  }
  EXPECT_TRUE(g.GuardsIntact());
}

TEST(TransitionCoverage, WidthZeroOrLessIsAHardEdge) {
  for (int width : {0, -5}) {
    GuardedMap g;
    uint8_t* m = g.map();
    const double soft = TransitionSoftness(width);
    InitCoverageTable(m, 80, 255, soft);
    for (int l = 0; l < 256; ++l) ASSERT_EQ(m[l], l <= 80 ? 255 : 0) << l;
    StepCoverageTable(m, 80, 255, 40, soft);
    for (int l = 0; l < 256; ++l) ASSERT_EQ(m[l], l <= 121 ? 255 : 0) << l;
    InitCoverageTable(m, 200, 10, soft);
    StepCoverageTable(m, 200, 10, 40, soft);
    for (int l = 0; l < 256; ++l) ASSERT_EQ(m[l], l <= 159 ? 255 : 0) << l;
  }
}

TEST(TransitionCoverage, LevelsOutsideTheTableNeverWriteOutsideIt) {
  const int levels[] = {-300, -1, 0, 1, 128, 254, 255, 256, 1000};
  const int distances[] = {-50, 0, 1, 254, 255, 256, 5000};
  // Width 100000 makes the band so shallow that it is still above zero at the last level, so only
  // the table's end can stop it.
  for (int width : {-1, 0, 1, 64, 100000}) {
    for (int from : levels) {
      for (int to : levels) {
        GuardedMap g;
        InitCoverageTable(g.map(), from, to, TransitionSoftness(width));
        for (int t : distances) StepCoverageTable(g.map(), from, to, t, TransitionSoftness(width));
        ASSERT_TRUE(g.GuardsIntact()) << from << " " << to << " " << width;
      }
    }
  }
}

}  // namespace
}  // namespace orv
