// A scene engine without its thread, a capture display and a fake clock: the
// tests run frame turns themselves.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "compositor/presenter_capture.h"
#include "core/engine_state.h"
#include "core/lock_table.h"
#include "platform/clock.h"
#include "scene/clip_area.h"
#include "scene/draw_list.h"
#include "scene/node_request.h"
#include "scene/node_tree.h"
#include "scene/scene_engine.h"
#include "core/scene_lock.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"

namespace orv::test {

inline constexpr int32_t kFrameOwner = 91;

// Makes an image node at path: a w x h block of one opaque colour at x, y.
inline SceneNode* MakeImageNode(const char* path, int x, int y, int w, int h, uint32_t colour, int priority = 0) {
  SceneLockGuard lock;
  SceneNode* node = CreateNodeByPath(kFrameOwner, path);
  if (!node) return nullptr;
  ImageObject* object = CreateImageObject(w, h, colour, 255);
  node->sprite = std::shared_ptr<ImageObject>(object, [](ImageObject* o) { FreeImageObject(&o); });
  object->x = node->x = x;
  object->y = node->y = y;
  object->clip = &node->clipArea.get()->box32;
  UpdateSpriteTransform(object->geometry, nullptr, kScreenRows, x, y);
  node->drawSlot = kDrawImageSlot;
  node->priority = priority;
  return node;
}

class FrameTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitLockTable();
    SetEngineState(256);
    Engine().skipFlag = 0;
    SetDisplayBackend(&capture_);
    ASSERT_EQ(InitPresenter(), 1);
    ASSERT_EQ(InitSceneEngine(), 1);
    ASSERT_TRUE(AddSceneRoot(kFrameOwner));
    capture_.Reset();
    clock_ = std::make_unique<FakeClock>(5000);
    SetClockForTesting(clock_.get());
    ResetFrameClock();
    SetFramePacing(false);  // Turn() steps the clock a frame interval itself
  }
  void TearDown() override {
    SetFullSceneUpdate(false);
    SetSceneHideFlag(false);
    Engine().skipFlag = 0;
    RemoveSceneOwner(kFrameOwner);
    SetClockForTesting(nullptr);
    SetFramePacing(true);
    StopSceneEngine();
    SetPresenterOps(WindowPresenterOps());
    SetDisplayBackend(nullptr);
    ReleasePresenter();
  }
  // One frame turn a whole frame interval after the one before.
  void Turn() {
    clock_->Advance(FrameIntervalMs());
    RunFrameTurn();
  }
  // Lets the frames run (one frame interval on, so that pacing does not wait).
  void Resume() {
    clock_->Advance(FrameIntervalMs());
    SuspendFrames(1);
  }
  // One frame turn that never idles: a frame with nothing to draw would wait
  // a frame interval on the fake clock.
  void DrawnTurn() {
    AddDirtyRect(kFrameWidth - 1, 0, 1, 1);
    Turn();
  }
  // Runs a starter on one node as the command core does (under the scene lock).
  static void StartAction(SceneNode* node, NodeOperation op, int32_t durationMs, const char* a, const char* b = "",
                          const char* c = "", const char* tempo = "") {
    SceneLockGuard lock;
    NodeRequest r;
    r.durationMs = durationMs;
    r.textArgs[0] = a;
    r.textArgs[1] = b;
    r.textArgs[2] = c;
    r.tempoName = tempo;
    op(*node, r);
  }
  // One frame turn that draws the whole screen again.
  void WholeTurn() {
    MarkWholeScreenDirty();
    Turn();
  }
  uint32_t Pixel(int x, int y) { return capture_.PixelAt(x, y) & 0xFFFFFF; }

  CaptureDisplay capture_;
  std::unique_ptr<FakeClock> clock_;
};

}  // namespace orv::test
