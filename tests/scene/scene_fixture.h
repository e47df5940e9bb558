// A fresh scene (empty roots, draw lists and open gates) with one owner tree.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/lock_table.h"
#include "scene/clip_area.h"
#include "scene/draw_list.h"
#include "scene/edit_gates.h"
#include "scene/node_tree.h"
#include "core/scene_lock.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"

namespace orv::test {

class SceneTest : public ::testing::Test {
public:
  static constexpr int32_t kOwner = 77;

protected:

  void SetUp() override {
    InitLockTable();
    SetEngineState(256);
    ClearSceneRoots();
    ClearDrawLists();
    ResetEditGates();
    ResetScreenClipArea();
    baseline_ = LiveNodeCount();
    ASSERT_TRUE(AddSceneRoot(kOwner));
  }
  void TearDown() override {
    SetEngineState(256);
    RemoveSceneOwner(kOwner);
    EXPECT_EQ(LiveNodeCount(), baseline_) << "node records leaked";
    ClearSceneRoots();
    ClearDrawLists();
  }

  // Creates nodes at the given paths, in order; fails the test on a failure.
  void Make(std::initializer_list<const char*> paths) {
    SceneLockGuard lock;
    for (const char* p : paths) ASSERT_NE(CreateNodeByPath(kOwner, p), nullptr) << p;
  }
  SceneNode* Node(const std::string& path);

  // Names of the nodes of the normal draw list, in list order.
  static std::string DrawOrder() {
    std::string out;
    for (SceneNode* n : GetDrawList(kNormalScreen).entries) out += (out.empty() ? "" : " ") + n->name;
    return out;
  }

  int64_t baseline_ = 0;
};

}  // namespace orv::test
