// Script statements reach the scene through the table the script layer fills.
#include "scene/node_path.h"
#include "scene/scene_engine.h"
#include "scene/scene_fixture.h"
#include "script/scene_hooks.h"
#include "core/variable_store.h"

namespace orv::test {

// Checks that the hook table links script calls to the scene: nodes made and deleted through it
// appear in and vanish from the real tree, and a system variable set in the store changes what the
// scene reports. Lookups take the scene lock and start from the test owner's top node.
SceneNode* SceneTest::Node(const std::string& path) {
  SceneLockGuard lock;
  return FindNodeByPath(FindFirstTopNode(kOwner), path);
}

TEST_F(SceneTest, ScriptHooksReachTheScene) {
  InstallSceneHooks();
  EXPECT_TRUE(scene_hooks::CreateNameNode("blk", kOwner, "outer", "CreateName(\"blk\");"));
  EXPECT_TRUE(scene_hooks::CreateNameNode("blk/x", kOwner, "blk", "CreateName(\"x\");"));
  // A path whose parent does not exist makes no node.
  EXPECT_FALSE(scene_hooks::CreateNameNode("nothere/x", kOwner, "", ""));
  SceneNode* blk = Node("blk");
  ASSERT_NE(blk, nullptr);
  EXPECT_EQ(blk->scope, "outer");
  EXPECT_EQ(blk->commandText, "CreateName(\"blk\");");
  EXPECT_EQ(blk->noUpdate, 1);
  EXPECT_EQ(blk->inheritPosition, 0);
  EXPECT_EQ(blk->enterHook, kIdleSlot);
  // The scope named here is the one of the child; blk itself was made in "outer" and must go too.
  scene_hooks::DeleteScopeNodes(kOwner, "blk");
  EXPECT_EQ(Node("blk"), nullptr);
  // Back at the baseline, so the child's record was freed along with blk.
  EXPECT_EQ(LiveNodeCount(), baseline_);

  // System variables reach the scene through the store.
  EXPECT_FALSE(FullSceneUpdate());
  SetVariableNumber("$SYSTEM_full_scene_update", 1);
  EXPECT_TRUE(FullSceneUpdate());
  SetVariableNumber("$SYSTEM_full_scene_update", 0);
  EXPECT_FALSE(FullSceneUpdate());
}

}  // namespace orv::test
