// What quitting leaves of the scene, and how the shutdown frees it.
#include <memory>

#include "compositor/image_object.h"
#include "scene/held_image_node.h"
#include "scene_fixture.h"

namespace orv::test {

// Stopping the script threads with the quit flag set deletes no node (those
// threads may still use them) but keeps every tree reachable from its root;
// once no thread is left, FreeSceneRoots frees the trees of both screens whole,
// locked nodes and their images included.
TEST_F(SceneTest, QuittingKeepsTheTreesUntilTheShutdownFreesThemWhole) {
  constexpr int32_t kSystemOwner = 78, kEmptyOwner = 79;
  Make({"a", "a/b", "c"});
  Node("a")->locked = 1;
  Node("a/b")->locked = 1;
  std::weak_ptr<ImageObject> image;
  {
    std::shared_ptr<ImageObject> shared = ShareImageObject(CreateImageObject(2, 2, 0x123456, 255));
    Node("a/b")->sprite = shared;
    image = shared;
  }
  ASSERT_TRUE(AddSceneRoot(kSystemOwner));
  ASSERT_TRUE(AddSceneRoot(kEmptyOwner));
  SetEngineState(400);
  {
    SceneLockGuard lock;
    ASSERT_NE(CreateNodeByPath(kSystemOwner, "menu"), nullptr);
  }
  SetEngineState(256);
  ASSERT_EQ(LiveNodeCount() - baseline_, 4);

  SignalQuit();
  for (int32_t owner : {kOwner, kSystemOwner, kEmptyOwner}) RemoveSceneOwner(owner);
  EXPECT_EQ(LiveNodeCount() - baseline_, 4);
  EXPECT_FALSE(image.expired());
  EXPECT_NE(FindRootNode(kOwner), nullptr);
  EXPECT_NE(FindRootNode(kSystemOwner), nullptr);
  EXPECT_EQ(FindRootNode(kEmptyOwner), nullptr) << "an empty root goes at once";

  FreeSceneRoots();
  InitEngineEvents();
  EXPECT_EQ(LiveNodeCount(), baseline_);
  EXPECT_TRUE(image.expired());
  EXPECT_EQ(FindRootNode(kOwner), nullptr);
  EXPECT_EQ(FindRootNode(kSystemOwner), nullptr);
  EXPECT_TRUE(GetDrawList(kNormalScreen).entries.empty());
  EXPECT_TRUE(GetDrawList(kSystemScreen).entries.empty());
}

}  // namespace orv::test
