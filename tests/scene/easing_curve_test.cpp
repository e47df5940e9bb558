/*
 * Checks the easing curves as tables of steps: a curve fills a table with values that rise from 0
 * at entry 0 to the given scale at entry count and returns 1, or returns 0 for a count it refuses.
 * The curves are called directly for range, order and shape, the table allocation is tested by
 * itself, and the lookup by name is checked by comparing the function it returns with the expected
 * curve.
 */
#include "scene/easing_curve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orv {
namespace {

struct Curve {
  const char* name;
  EasingCurve curve;
};

const Curve kCurves[] = {
    {"linear", EaseLinear},     {"in-quad", EaseInQuad},     {"in-cubic", EaseInCubic},
    {"in-quart", EaseInQuart},  {"out-quad", EaseOutQuad},   {"out-cubic", EaseOutCubic},
    {"out-quart", EaseOutQuart}, {"cosine", EaseCosine},     {"arc-cosine", EaseArcCosine},
    {"in-sine", EaseInSine},    {"out-sine", EaseOutSine},
};

TEST(EasingCurve, EveryCurveStaysFiniteMonotoneAndInRangeForStepCounts1To200) {
  for (const Curve& c : kCurves) {
    for (int32_t count = 1; count <= 200; ++count) {
      StepTable table;
      ASSERT_EQ(c.curve(table, count, 255.0), 1) << c.name;
      // Entries 0 to count are in use, one more than there are steps; the table may be longer.
      ASSERT_GE(table.size(), size_t(count) + 1);
      EXPECT_EQ(table[0], 0.0) << c.name << " count " << count;
      EXPECT_NEAR(table[count], 255.0, 1e-4) << c.name << " count " << count;  // acos is steep at the end
      for (int32_t i = 0; i <= count; ++i) {
        ASSERT_TRUE(std::isfinite(table[i])) << c.name << " count " << count << " entry " << i;
        ASSERT_GE(table[i], 0.0) << c.name;
        // The upper bound is exact although the last entry may miss the scale by 1e-4: rounding
        // may leave a value short of 255 but not above it.
        ASSERT_LE(table[i], 255.0) << c.name << " count " << count << " entry " << i;
        if (i > 0) {
          ASSERT_GE(table[i], table[i - 1]) << c.name << " count " << count << " entry " << i;
        }
      }
    }
  }
}

TEST(EasingCurve, CurvesHaveTheirShapeAtTheMiddle) {
  struct Mid {
    EasingCurve curve;
    double half;  // f(0.5)
  } mids[] = {{EaseLinear, 0.5},         {EaseInQuad, 0.25},     {EaseInCubic, 0.125},
              {EaseInQuart, 0.0625},     {EaseOutQuad, 0.75},    {EaseOutCubic, 0.875},
              {EaseOutQuart, 0.9375},    {EaseCosine, 0.5},      {EaseArcCosine, 0.5},
              {EaseInSine, 1.0 - std::sqrt(0.5)}, {EaseOutSine, std::sqrt(0.5)}};
  for (const Mid& m : mids) {
    StepTable table;
    // With 4 steps entry 2 lies at 0.5, so in-cubic must give 1000 x 0.125 = 125 and out-cubic
    // 875.
    ASSERT_EQ(m.curve(table, 4, 1000.0), 1);
    EXPECT_NEAR(table[2], 1000.0 * m.half, 1e-9);
  }
}

TEST(EasingCurve, StepTableBlockIsSizedAndFilledWithMinusOne) {
  StepTable table;
  ASSERT_EQ(AllocStepTable(table, 60), 1);
  // ((60 x 16 + 1087) rounded down to 64) + 64 bytes = 2048 bytes.
  EXPECT_EQ(table.size(), 2048u / sizeof(double));
  // A curve's values run from 0 up to its scale, so -1 marks an entry that has not been filled.
  for (double v : table) ASSERT_EQ(v, -1.0);
  // The same table is sized anew: 1 x 16 + 1087 = 1103, rounded down to 1088, plus 64 makes 1152
  // bytes or 144 doubles.
  ASSERT_EQ(AllocStepTable(table, 1), 1);
  EXPECT_EQ(table.size(), 1152u / sizeof(double));

  // A refused count also empties the table, so the 144 entries of the call before do not linger.
  EXPECT_EQ(AllocStepTable(table, 0), 0);
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(AllocStepTable(table, kMaxStepCount + 1), 0);
  EXPECT_EQ(EaseLinear(table, -5, 10.0), 0);
}

TEST(EasingCurve, TempoNamesSelectCurvesByKeyBareOrQuoted) {
  struct Case {
    const char* name;
    EasingCurve curve;
  } cases[] = {
      {"", EaseLinear},
      {"NULL", EaseLinear},
      {"nUlLsuffix", EaseLinear},
      {"Unknown", EaseLinear},
      {"\"", EaseLinear},
      // Key = first character + byte sum.
      {"Ziz", EaseInQuad},       {"\"Ziz\"", EaseInQuad},        // 407 / 475
      {"Zjz", EaseInCubic},      {"\"Zjz\"", EaseInCubic},       // 408 / 476
      {"Zkz", EaseInQuart},      {"\"Zkz\"", EaseInQuart},       // 409 / 477
      {"Zoz", EaseOutQuad},      {"\"Zoz\"", EaseOutQuad},       // 413 / 481
      {"Zpz", EaseOutCubic},     {"\"Zpz\"", EaseOutCubic},      // 414 / 482
      {"Zqz", EaseOutQuart},     {"\"Zqz\"", EaseOutQuart},      // 415 / 483
      {"Zlzzz", EaseCosine},     {"\"Zlzzz\"", EaseCosine},      // 654 / 722
      {"Zozzz", EaseArcCosine},  {"\"Zozzz\"", EaseArcCosine},   // 657 / 725
      {"Zczzzz", EaseInSine},    {"\"Zczzzz\"", EaseInSine},     // 767 / 835
      {"Zizzzz", EaseOutSine},   {"\"Zizzzz\"", EaseOutSine},    // 773 / 841
  };
  for (const Case& c : cases) EXPECT_EQ(EasingByName(c.name), c.curve) << c.name;
  EXPECT_EQ(EasingKey("Ziz"), 407u);
  // The quotes count in the sum, but the character added again is still the Z: 90 + (34 + 90 + 105
  // + 122 + 34) = 475.
  EXPECT_EQ(EasingKey("\"Ziz\""), 475u);
  // Bytes above 0x7F count as unsigned.
  EXPECT_EQ(EasingKey("\x82\xA0"), 0x82u + 0x82u + 0xA0u);
}

}  // namespace
}  // namespace orv
