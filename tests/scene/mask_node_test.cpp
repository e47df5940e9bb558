#include "frame_fixture.h"
#include "scene/held_image_node.h"
#include "scene/mask_node.h"
#include "scene/node_path.h"
#include "scene/scene_draw.h"

namespace orv::test {
namespace {

// A w x 4 mask picture; column x of every row gets cols[x] (0xAARRGGBB).
ImageObject* MaskObject(std::initializer_list<uint32_t> cols) {
  ImageObject* object = CreateImageObject(static_cast<int32_t>(cols.size()), 4, 0, 0);
  for (int r = 0; r < 4; ++r) {
    int x = 0;
    for (uint32_t c : cols) object->image->rowTable[r][x++] = c;
  }
  return object;
}

class MaskNodeTest : public FrameTest {
 protected:
  SceneNode* Find(const char* path) {
    SceneLockGuard lock;
    return FindNodeByPath(FindFirstTopNode(kFrameOwner), path);
  }
  int Mask(const char* path, ImageObject* object, int priority, const char* keep = "") {
    return CreateMaskNode("CreateMask();", kFrameOwner, "", path, priority, "0", "0", object, keep, 0);
  }
  void ShowAndDraw() {
    {
      SceneLockGuard lock;
      MarkAllNodesForRedraw();
    }
    AddDirtyRect(0, 0, kFrameWidth, kScreenRows);
    Turn();
  }
};

constexpr uint32_t kWhite = 0xFFFFFFFF, kGrey = 0xFF808080, kClearWhite = 0x00FFFFFF;

TEST_F(MaskNodeTest, DescendantsAreDrawnWeightedByTheCanvas) {
  MakeImageNode("bg", 0, 0, 12, 4, 0x202020, 0);
  ImageObject* mask = MaskObject({kWhite, kWhite, kGrey, kGrey, kClearWhite, kClearWhite, 0xFF000000, 0xFF000000});
  ASSERT_EQ(Mask("m", mask, 1), 1);
  SceneNode* m = Find("m");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->drawSlot, kComposeCanvasSlot);
  EXPECT_EQ(m->enterHook, kIdleSlot);
  EXPECT_TRUE(m->childCanvas.OwnedBy(m));
  EXPECT_EQ(mask->image->rowTable[0][4], 0u);  // alpha 0: cleared in all four bytes
  EXPECT_EQ(InheritedCanvasImage(*m), nullptr);

  MakeImageNode("m/c", 0, 0, 12, 4, 0xC0C0C0, 1);
  MakeImageNode("s", 8, 0, 4, 4, 0xC0C0C0, 2);  // a sibling of the mask: not weighted
  EXPECT_EQ(InheritedCanvasImage(*Find("m/c")), &m->childCanvas.get()->picture);
  ShowAndDraw();

  for (int y : {0, 3}) {
    EXPECT_EQ(Pixel(0, y), 0xC0C0C0u);  // white: the child as it is
    EXPECT_EQ(Pixel(1, y), 0xC0C0C0u);
    EXPECT_EQ(Pixel(2, y), 0x707070u);  // grey 128: 0x20 + floor((0xC0 - 0x20) * 128 / 256)
    EXPECT_EQ(Pixel(3, y), 0x707070u);
    EXPECT_EQ(Pixel(4, y), 0x202020u);  // transparent mask pixels: untouched
    EXPECT_EQ(Pixel(7, y), 0x202020u);  // black: untouched
    EXPECT_EQ(Pixel(9, y), 0xC0C0C0u);  // outside the mask's subtree
  }
  // The child reaches past the mask picture: the canvas is black there.
  EXPECT_EQ(Pixel(1, 5), 0u);
}

TEST_F(MaskNodeTest, ANestedMaskIsLimitedByTheMaskAbove) {
  ASSERT_EQ(Mask("outer", MaskObject({kWhite, kWhite, 0xFF000000, 0xFF000000}), 1), 1);
  // The inner mask is white everywhere, but where the outer is black its canvas stays black.
  ASSERT_EQ(Mask("outer/inner", MaskObject({kWhite, kWhite, kWhite, kWhite}), 1, "TRUE"), 1);
  SceneNode* inner = Find("outer/inner");
  ASSERT_NE(inner, nullptr);
  EXPECT_TRUE(inner->childCanvas.OwnedBy(inner));
  MakeImageNode("outer/inner/pic", 0, 0, 4, 4, 0x0000FF, 1);
  ShowAndDraw();
  EXPECT_EQ(Pixel(0, 0), 0x0000FFu);
  EXPECT_EQ(Pixel(1, 2), 0x0000FFu);
  EXPECT_EQ(Pixel(2, 0), 0u);
  EXPECT_EQ(Pixel(3, 3), 0u);
}

TEST_F(MaskNodeTest, RefusedPositionLeavesNoNodeAndTheObjectToTheCaller) {
  ImageObject* mask = MaskObject({kWhite, kWhite, kWhite, kWhite});
  EXPECT_EQ(CreateMaskNode("", kFrameOwner, "", "m", 0, "BOGUS", "0", mask, "", 0), 0);
  EXPECT_EQ(Find("m"), nullptr);
  EXPECT_EQ(CreateMaskNode("", kFrameOwner, "", "no/parent", 0, "0", "0", mask, "", 0), 0);
  EXPECT_EQ(CreateMaskNode("", kFrameOwner, "", "m", 0, "0", "0", nullptr, "", 0), 0);
  EXPECT_EQ(mask->owner, nullptr);
  FreeImageObject(&mask);
}

TEST_F(MaskNodeTest, PlacingUsesTheMaskSizeAndTheKeepOffsetWord) {
  MakeImageNode("p", 100, 50, 8, 8, 0x111111, 0);
  ASSERT_EQ(CreateMaskNode("", kFrameOwner, "", "p/m", 0, "CENTER", "10", MaskObject({kWhite, kWhite, kWhite, kWhite}),
                           "", 0),
            1);
  SceneNode* m = Find("p/m");
  EXPECT_EQ(m->x, 512 - 2);
  EXPECT_EQ(m->y, 50 + 10);  // a plain number is relative to the inherited position
  EXPECT_EQ(m->inheritPosition, 0);
  EXPECT_EQ(m->sprite->x, m->x);
  ASSERT_EQ(CreateMaskNode("", kFrameOwner, "", "p/k", 0, "0", "0", MaskObject({kWhite, kWhite, kWhite, kWhite}),
                           "true", 0),
            1);
  EXPECT_EQ(Find("p/k")->inheritPosition, 1);
}

}  // namespace
}  // namespace orv::test
