// Scripts run on the real script threads against a fresh, real scene tree:
// the roots, draw lists, edit gates and screen clip area start empty, image
// names are looked up in the test's folder, and a node record that outlives
// the test fails it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compositor/image_loader.h"
#include "compositor/image_object.h"
#include "core/preload_table.h"
#include "core/settings.h"
#include "scene/clip_area.h"
#include "scene/draw_list.h"
#include "scene/edit_gates.h"
#include "scene/node_path.h"
#include "scene/node_tree.h"
#include "core/scene_lock.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"
#include "script/command_dispatch.h"
#include "script/script_run_fixture.h"

namespace orv::testing_scripts {

// The program's preload hooks for one test: the program decodes a preloaded
// file once and shares the picture. Unloads everything when it goes.
struct ScopedPreloadImageHooks {
  ScopedPreloadImageHooks() { InstallPreloadImageHooks(); }
  ~ScopedPreloadImageHooks() {
    UnloadPreloadedFile("");
    SetPreloadImageHooks(nullptr, nullptr);
  }
  ScopedPreloadImageHooks(const ScopedPreloadImageHooks&) = delete;
  ScopedPreloadImageHooks& operator=(const ScopedPreloadImageHooks&) = delete;
};

class SceneScriptTest : public ScriptRunTest {
 protected:
  void SetUp() override {
    ScriptRunTest::SetUp();
    ClearSceneRoots();
    ClearDrawLists();
    ResetEditGates();
    ResetScreenClipArea();
    baseline_ = LiveNodeCount();
    SetBasePath(dir_ + "/");
  }
  void TearDown() override {
    const int32_t owner = MainContext().ownerId.load();
    ScriptRunTest::TearDown();
    SetBasePath("");
    UnloadPreloadedFile("");
    if (owner != -1) RemoveSceneOwner(owner);
    EXPECT_EQ(LiveNodeCount(), baseline_) << "node records leaked";
    ClearSceneRoots();
    ClearDrawLists();
  }

  // Runs the statements in a chapter and waits for its end.
  void RunStatements(const std::string& body) {
    Run("\nchapter main {\n" + body + "\n  $done = 1;\n}\n");
    ASSERT_TRUE(WaitForNumber("$done", 1));
  }

  // Request statements sending each space-separated verb to the node name.
  static std::string RequestLines(const std::string& name, const std::string& verbs) {
    std::string out;
    for (size_t at = 0; at < verbs.size();) {
      size_t space = verbs.find(' ', at);
      if (space == std::string::npos) space = verbs.size();
      out += "  Request(\"" + name + "\", \"" + verbs.substr(at, space - at) + "\");\n";
      at = space + 1;
    }
    return out;
  }

  // The node at path in the main script's tree, or null.
  SceneNode* At(const std::string& path) {
    SceneLockGuard lock;
    return FindNodeByPath(FindFirstTopNode(MainContext().ownerId.load()), path);
  }

  // What the replay of a node's stored command text must make again: the
  // text, the position and the pixels (of the sprite, else of the image the
  // node holds).
  struct StoredNode {
    std::string path, scope, text;
    std::vector<uint32_t> pixels;
    int32_t x = 0, y = 0;
  };
  StoredNode Store(const std::string& path) {
    SceneNode* node = At(path);
    if (!node) {
      ADD_FAILURE() << "no node at " << path;
      return {path, {}, {}, {}, 0, 0};
    }
    StoredNode s{path, node->scope, node->commandText, {}, node->x, node->y};
    const ImageObject* object = node->sprite ? node->sprite.get() : node->heldImage.get();
    if (object && object->image) {
      const Image* image = object->image;
      s.pixels.assign(image->pixels, image->pixels + size_t(image->stride) * image->rows);
    }
    return s;
  }
  // Replays the stored command text: a new node stands at the path, equal to
  // the stored one.
  void ExpectReplayMakesTheSame(const StoredNode& before) {
    ASSERT_NE(At(before.path), nullptr) << before.path;
    const uint32_t oldId = At(before.path)->id;
    size_t cursor = 0;
    ASSERT_EQ(RunCommandText(before.scope, MainContext(), before.text, cursor), 1) << before.text;
    ASSERT_NE(At(before.path), nullptr) << before.text;
    EXPECT_NE(At(before.path)->id, oldId) << "made again: " << before.text;
    const StoredNode again = Store(before.path);
    EXPECT_EQ(again.text, before.text);
    EXPECT_EQ(again.pixels, before.pixels) << before.text;
    EXPECT_EQ(again.x, before.x) << before.text;
    EXPECT_EQ(again.y, before.y) << before.text;
  }

  int64_t baseline_ = 0;
};

}  // namespace orv::testing_scripts
