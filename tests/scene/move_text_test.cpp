/*
 * Checks how move texts become numbers: single coordinates through ReadMoveValue and whole paths
 * through ParseBezierPoints. Both resolve # and $ names through the lookup that the fixture
 * installs, and add the given base to values that start with @.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "scene/move_text.h"
#include "scene/scene_env.h"

namespace orv {
namespace {

bool FakeVariables(std::string_view name, std::string& value) {
  // The names are stored with their # or $ sign. std::less<> lets find take the string_view
  // without building a string first.
  static const std::map<std::string, std::string, std::less<>> vars = {
      {"#dx", "7"}, {"$s", "42abc"}, {"#neg", "-3"}};
  auto it = vars.find(name);
  if (it == vars.end()) return false;
  value = it->second;
  return true;
}

class MoveTextTest : public ::testing::Test {
 protected:
  void SetUp() override { SetSceneVariableLookup(FakeVariables); }
  // The lookup outlives a single test, so it is removed again to keep the fake variables out of
  // other tests.
  void TearDown() override { SetSceneVariableLookup(nullptr); }
};

// With a base of 100, "@#neg" is 100 - 3 = 97 and a lone "@" is 100 + 0. "$s" holds "42abc", of
// which the leading digits count.
TEST_F(MoveTextTest, ValueForms) {
  struct Case {
    const char* text;
    int32_t value;
    bool relative;
  } cases[] = {
      {"", 0, false},      {"12", 12, false},   {" -7 ", -7, false}, {"@10", 110, true},
      {"@-10", 90, true},  {"#dx", 7, false},   {"@#dx", 107, true}, {"@$s", 142, true},
      {"$s", 42, false},   {"@#neg", 97, true}, {"@", 100, true},
  };
  for (const Case& c : cases) {
    int32_t value = -1;
    // Starts with the opposite of the expected flag, so the check fails if the function does not
    // write it.
    bool relative = !c.relative;
    ASSERT_TRUE(ReadMoveValue(c.text, 100, value, &relative)) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(relative, c.relative) << c.text;
  }
  int32_t value = 55;
  EXPECT_FALSE(ReadMoveValue("#missing", 0, value));
  EXPECT_FALSE(ReadMoveValue("@$missing", 0, value));
  // A failed read leaves the caller's value alone.
  EXPECT_EQ(value, 55);
}

TEST_F(MoveTextTest, ValuesSaturate) {
  int32_t value = 0;
  ASSERT_TRUE(ReadMoveValue("99999999999", 0, value));
  EXPECT_EQ(value, INT32_MAX);
  // 2147483000 + 2000 is beyond the 32-bit range, so the sum must be clamped and not wrap to a
  // negative number.
  ASSERT_TRUE(ReadMoveValue("@2147483000", 2000, value));
  EXPECT_EQ(value, INT32_MAX);
}

TEST_F(MoveTextTest, PointListIsReadAndRewritten) {
  std::vector<PathPoint> points;
  std::string text;
  ASSERT_TRUE(ParseBezierPoints(" ( 1 , 2 ) {@10,#dx}{$s,@-2}(@0,@0) {0,0}{1,1}(-5,6)", 100, 200, points, text));
  ASSERT_EQ(points.size(), 7u);
  const PathPoint expected[] = {{1, 2}, {110, 7}, {42, 198}, {100, 200}, {0, 0}, {1, 1}, {-5, 6}};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(points[i].x, expected[i].x) << i;
    EXPECT_EQ(points[i].y, expected[i].y) << i;
  }
  // The rewritten text has no spaces, variables or @ forms left: with the base (100, 200),
  // {$s,@-2} becomes {42,198}.
  EXPECT_EQ(text, "(1,2){110,7}{42,198}(100,200){0,0}{1,1}(-5,6)");

  // The same vector and string are used again, so the old seven points must be replaced and not
  // added to.
  ASSERT_TRUE(ParseBezierPoints("(5,6)", 0, 0, points, text));
  EXPECT_EQ(points.size(), 1u);
  EXPECT_EQ(text, "(5,6)");
}

TEST_F(MoveTextTest, BadPointListsAreRefused) {
  std::vector<PathPoint> points;
  std::string text;
  const char* bad[] = {
      "",                          // no end point
      "{0,0}{1,1}",                // no ")"
      "(0,0){1,1}{2,2}(3,3",       // unbalanced
      "(0,0){1,1}{2,2}(3,3))",     // unbalanced
      "(0,0)(1,1)",                // end point without control points
      "(0,0){1,1}(3,3)",           // one control point
      "(0,0){1,1}{2,2}(3,3)x",     // trailing text
      "(0,0){1,#missing}{2,2}(3,3)",
      "(0;0)",
  };
  for (const char* t : bad) EXPECT_FALSE(ParseBezierPoints(t, 0, 0, points, text)) << t;
}

TEST_F(MoveTextTest, AtMost255Segments) {
  std::string list = "(0,0)";
  for (int i = 0; i < 255; ++i) list += "{1,1}{2,2}(3,3)";
  std::vector<PathPoint> points;
  std::string text;
  ASSERT_TRUE(ParseBezierPoints(list, 0, 0, points, text));
  // One start point plus two control points and an end point per segment: 1 + 3 * 255 = 766. The
  // 256th segment is refused.
  EXPECT_EQ(points.size(), 1u + 3 * 255);
  list += "{1,1}{2,2}(3,3)";
  EXPECT_FALSE(ParseBezierPoints(list, 0, 0, points, text));
}

}  // namespace
}  // namespace orv
