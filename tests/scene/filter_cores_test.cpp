// The filter cores on a scene drawn frame by frame: a node is redrawn only when
// its filter took, and the frame shows the filtered picture.
#include <gtest/gtest.h>

#include "compositor/image_filters.h"
#include "scene/change_cores.h"
#include "scene/frame_fixture.h"

namespace orv::test {
namespace {

class FilterCoreTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    BuildLumaTables();
  }
};

TEST_F(FilterCoreTest, NodeIsRedrawnOnlyWhenTheFilterTook) {
  SceneNode* node = MakeImageNode("n", 0, 0, 8, 8, 0xFF0000);
  ASSERT_NE(node, nullptr);
  node->shown = 1;
  WholeTurn();
  EXPECT_EQ(Pixel(2, 2), 0xFF0000u);
  node->needsRedraw = 0;
  ClearDirtyRect();
  EXPECT_EQ(SetNodesTone("Bogus", kFrameOwner, "n"), 1) << "success even when nothing took";
  EXPECT_EQ(SetNodesShade("NULL", kFrameOwner, "n"), 1);
  EXPECT_EQ(node->needsRedraw, 0);
  EXPECT_TRUE(IsDirtyRectEmpty());

  EXPECT_EQ(SetNodesTone("MONOCHROME", kFrameOwner, "n"), 1);
  EXPECT_EQ(node->needsRedraw, 1);
  EXPECT_FALSE(IsDirtyRectEmpty());
  WholeTurn();
  EXPECT_EQ(Pixel(2, 2), 0x4C4C4Cu) << "red turns grey 76";
  EXPECT_EQ(SetNodesToneCode(kFilterCodeNull, kFrameOwner, "n"), 1);
  WholeTurn();
  EXPECT_EQ(Pixel(2, 2), 0xFF0000u);

  EXPECT_EQ(SetNodesShade("Light", kFrameOwner, ""), 0) << "empty pattern";
  EXPECT_EQ(SetNodesShade("Light", -1, "n"), 1) << "no tree: nothing applied";
  EXPECT_EQ(node->sprite->image->blurCode, 0);
  EXPECT_EQ(SetNodesShadeCode(376, kFrameOwner, "missing"), 1);
}

}  // namespace
}  // namespace orv::test
