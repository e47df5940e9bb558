#include "scene/parse_position.h"

#include <gtest/gtest.h>

#include <memory>

#include "scene/clip_area.h"
#include "scene/scene_node.h"

namespace orv {

// A sprite with a w x h image (made in position_sprites.cpp).
std::shared_ptr<ImageObject> PositionTestSprite(int w, int h);

namespace {


// A parent at (100, 40) and a child with a 20 x 10 image (or none).
struct Family {
  SceneNode parent, child;
  Family(bool parentImage, bool childImage, bool inherit) {
    parent.x = 100;
    parent.y = 40;
    parent.inheritPosition = inherit ? 1 : 0;
    if (parentImage) parent.sprite = PositionTestSprite(200, 100);
    child.parent = &parent;
    if (childImage) child.sprite = PositionTestSprite(20, 10);
    child.x = inherit ? parent.x : 0;
    child.y = inherit ? parent.y : 0;
  }
};

struct XCase {
  const char* text;
  int ok;
  int32_t x;
};

TEST(ParsePosition, XFormsAgainstAParentImage) {
  // Reference box: the parent's image at (100, 40), 200 x 100; the node is 20 wide.
  const XCase cases[] = {
      {"5", 1, 105},           {"-5", 1, 95},           {"@7", 1, 107},         {"@50%", 1, 100 + 512},
      {"@+3P", 1, 103},        {"#0%", 1, 502},         {"#10P", 1, 502 + 10},  {"#25%", 1, 256 + 502},
      {"CENTER", 1, 502},      {"center", 1, 502},      {"CENTER\t", 1, 502},   {"CENTERX", 0, 0},
      {"INLEFT", 1, 100},      {"INRIGHT", 1, 280},     {"INHERIT", 1, 190},    {"OUTLEFT", 1, 80},
      {"OUTRIGHT", 1, 300},    {"ONLEFT", 1, 90},       {"ONRIGHT", 1, 290},    {"MIDDLE", 0, 0},
      {"@12", 1, 112},         {"#12", 1, 100},         {"@1Q%", 1, 100},       {"LEFT", 0, 0},
      {"", 0, 0},
  };
  for (const XCase& c : cases) {
    Family f(true, true, true);
    EXPECT_EQ(ParsePosition(c.text, "0", f.child), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(f.child.x, c.x) << c.text;
      EXPECT_EQ(f.child.parentOffsetX, 100);
    } else {
      EXPECT_EQ(f.child.x, 100) << "a refused text leaves the node alone";
    }
  }
}

TEST(ParsePosition, YFormsUseTheScreenHeight) {
  const struct {
    const char* text;
    int32_t y;
  } cases[] = {{"MIDDLE", 288 - 5}, {"#0%", 283}, {"@50%", 40 + 288}, {"INBOTTOM", 40 + 100 - 10},
               {"OUTTOP", 30},      {"ONBOTTOM", 135}, {"INHERIT", 40 + 50 - 5}};
  for (const auto& c : cases) {
    Family f(true, true, true);
    ASSERT_EQ(ParsePosition("0", c.text, f.child), 1) << c.text;
    EXPECT_EQ(f.child.y, c.y) << c.text;
  }
  Family f(true, true, true);
  EXPECT_EQ(ParsePosition("0", "CENTER", f.child), 0);
}

TEST(ParsePosition, ReferenceIsTheWindowBoxOrTheScreen) {
  // A window parent without an image: its clip area box is the reference.
  Family window(false, true, true);
  auto area = std::make_shared<ClipArea>();
  area->x = 100;
  area->y = 40;
  area->width = 300;
  area->height = 50;
  window.parent.clipArea.ptr = area;
  ASSERT_EQ(ParsePosition("INRIGHT", "INBOTTOM", window.child), 1);
  EXPECT_EQ(window.child.x, 100 + 300 - 20);
  EXPECT_EQ(window.child.y, 40 + 50 - 10);

  // Not inherited: plain numbers start from 0, "@" still adds the parent,
  // keywords use the screen, and the offsets are 0.
  Family loose(false, true, false);
  ASSERT_EQ(ParsePosition("5", "@5", loose.child), 1);
  EXPECT_EQ(loose.child.x, 5);
  EXPECT_EQ(loose.child.y, 45);
  EXPECT_EQ(loose.child.parentOffsetX, 0);
  ASSERT_EQ(ParsePosition("INRIGHT", "ONBOTTOM", loose.child), 1);
  EXPECT_EQ(loose.child.x, 1024 - 20);
  EXPECT_EQ(loose.child.y, 576 - 5);

  // A node without an image takes its size from its own clip area, and the
  // "#" forms need an image.
  Family bare(false, false, false);
  bare.child.clipArea.ptr = std::make_shared<ClipArea>();
  bare.child.clipArea.get()->width = 40;
  EXPECT_EQ(ParsePosition("CENTER", "0", bare.child), 1);
  EXPECT_EQ(bare.child.x, 512 - 20);
  EXPECT_EQ(ParsePosition("#0%", "0", bare.child), 0);
  EXPECT_EQ(ParsePosition(std::string(512, '1'), "0", bare.child), 0);
}

}  // namespace
}  // namespace orv
