// The shutdown stops a script thread that is still inside a node creation
// when the quit comes: the thread's scene root stays until the thread ended.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "scene/scene_env.h"
#include "scene_script_fixture.h"

namespace orv::testing_scripts {
namespace {

// Holds the thread that looks up "$hold" (as a node path names a node by the
// alias a variable holds) until let go; every other name is not found.
struct Hold {
  std::mutex mutex;
  std::condition_variable cv;
  bool entered = false, released = false;
};
Hold* gHold = nullptr;

bool HoldingLookup(std::string_view name, std::string&) {
  if (name != "$hold" || gHold == nullptr) return false;
  std::unique_lock<std::mutex> lock(gHold->mutex);
  gHold->entered = true;
  gHold->cv.notify_all();
  gHold->cv.wait(lock, [] { return gHold->released; });
  return false;
}

using QuitWhileCreatingTest = SceneScriptTest;

TEST_F(QuitWhileCreatingTest, TheShutdownStopsTheScriptBeforeItsSceneRootGoes) {
  Hold hold;
  gHold = &hold;
  SetSceneVariableLookup(&HoldingLookup);
  // "@$hold" is looked up under the scene lock, before the node is made under
  // the root.
  Run("\nchapter main {\n  CreateColor(\"@$hold\", 0, 0, 0, 16, 16, #FF0000);\n  $after = 1;\n}\n");
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(hold.mutex);
    return hold.entered;
  }));
  const int32_t owner = MainContext().ownerId.load();
  SignalQuit();
  std::thread shutdown([] { StopScriptThreads(); });
  // The creation goes on once the shutdown has begun stopping the chain.
  EXPECT_TRUE(WaitUntil([&] { return MainContext().running.load() == 0; }));
  {
    std::lock_guard<std::mutex> lock(hold.mutex);
    hold.released = true;
    hold.cv.notify_all();
  }
  shutdown.join();
  SetSceneVariableLookup(nullptr);
  gHold = nullptr;

  {
    SceneLockGuard lock;
    const SceneNode* top = FindFirstTopNode(owner);
    EXPECT_TRUE(top != nullptr && top->name == "@$hold") << "the node was made after its root was removed";
  }
  InitEngineEvents();  // the quit is over: the nodes kept for it can go now
  RemoveSceneOwner(owner);
}

}  // namespace
}  // namespace orv::testing_scripts
