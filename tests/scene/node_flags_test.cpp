// The flag cores over path patterns, seen in the drawn frame where it matters.
#include "frame_fixture.h"
#include "scene/node_flags.h"
#include "scene/node_path.h"

namespace orv::test {
namespace {

TEST_F(FrameTest, HiddenNodesAreNoLongerDrawnAndTheirPlaceIsRedrawn) {
  SuspendFrames(0);
  ASSERT_NE(MakeImageNode("bg", 0, 0, 1024, 576, 0x0000C0), nullptr);
  ASSERT_NE(MakeImageNode("a1", 10, 10, 20, 20, 0xFF0000, 1), nullptr);
  ASSERT_NE(MakeImageNode("a2", 50, 10, 20, 20, 0xFF0000, 1), nullptr);
  ASSERT_NE(MakeImageNode("b", 90, 10, 20, 20, 0x00FF00, 1), nullptr);
  clock_->Advance(FrameIntervalMs());
  SuspendFrames(1);
  // The sample lies inside a1, which covers 10 to 29 both ways, so red proves that the nodes were
  // drawn once before anything is hidden.
  ASSERT_EQ(Pixel(15, 15), 0xFF0000u);

  // Only the empty path is refused here. The two calls after it return 1 although they change
  // nothing, so the result does not tell whether a node was hidden.
  EXPECT_EQ(HideNodes("", kFrameOwner), 0);
  EXPECT_EQ(HideNodes("a*", -1), 1) << "no tree: nothing applied";
  EXPECT_EQ(HideNodes("nothing", kFrameOwner), 1) << "no match still succeeds";
  ASSERT_TRUE(IsDirtyRectEmpty());

  EXPECT_EQ(HideNodes("a*", kFrameOwner), 1);
  // Without a dirty place a turn would wait for the (fake) clock.
  ASSERT_FALSE(IsDirtyRectEmpty()) << "the hidden images' places must be redrawn";
  Turn();
  EXPECT_EQ(Pixel(15, 15), 0x0000C0u);
  EXPECT_EQ(Pixel(55, 15), 0x0000C0u);
  EXPECT_EQ(Pixel(95, 15), 0x00FF00u);
}

TEST_F(FrameTest, InheritPositionAndClickableFlagsFollowThePattern) {
  ASSERT_NE(MakeImageNode("p", 100, 200, 8, 8, 0xFF0000), nullptr);
  ASSERT_NE(MakeImageNode("p/kid", 100, 200, 8, 8, 0xFF0000), nullptr);
  ASSERT_NE(MakeImageNode("q", 300, 200, 8, 8, 0xFF0000), nullptr);
  // The order of these two calls counts: once p no longer passes its position on, a walk from p
  // stops there and kid would not become clickable.
  EXPECT_EQ(SetNodesClickable("p", kFrameOwner), 1);
  EXPECT_EQ(SetNodesInheritPosition("p", kFrameOwner), 1);
  // Held to the end of the test, because the node pointers are read and the tree is changed by
  // CreateNodeByPath below.
  SceneLockGuard lock;
  SceneNode* p = FindNodeByPath(FindFirstTopNode(kFrameOwner), "p");
  SceneNode* q = FindNodeByPath(FindFirstTopNode(kFrameOwner), "q");
  SceneNode* kid = p->firstChild;
  EXPECT_EQ(p->clickable, 1);
  EXPECT_EQ(kid->clickable, 1) << "the subtree of a node that passes its position on";
  EXPECT_EQ(q->clickable, 0);
  EXPECT_EQ(p->inheritPosition, 0);
  EXPECT_EQ(kid->inheritPosition, 1) << "the walk stops below a node that no longer passes its position";
  EXPECT_EQ(q->inheritPosition, 1);
  SceneNode* late = CreateNodeByPath(kFrameOwner, "p/late");
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->x, 0) << "a node made later under p starts at the origin";
  EXPECT_EQ(late->parentOffsetX, 0);
}

}  // namespace
}  // namespace orv::test
