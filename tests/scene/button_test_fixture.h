// Buttons built the way the scripts build them: a name node with a
// "MouseUsual" image holder whose children are the hit images, and "MouseOver",
// "MouseClick" and "MouseLeave" sub-nodes with images of their own, over a
// scene engine run frame by frame.
#pragma once

#include <string>

#include "core/cursor_state.h"
#include "core/window_focus.h"
#include "scene/button_hit_test.h"
#include "scene/frame_fixture.h"
#include "scene/node_path.h"
#include "scene/node_request.h"

namespace orv::test {

inline constexpr uint32_t kUsualColour = 0xFF0000;
inline constexpr uint32_t kOverColour = 0x00FF00;
inline constexpr uint32_t kClickColour = 0x0000FF;
inline constexpr uint32_t kLeaveColour = 0xFFFF00;

class ButtonTest : public FrameTest {
protected:
  void SetUp() override {
    FrameTest::SetUp();
    ASSERT_EQ(CreateCursorState(&cursor_), 1);
    NoteGameWindowShown(true);
    ClearHoveredButton();
  }
  void TearDown() override {
    ClearHoveredButton();
    NoteGameWindowShown(false);
    ReleaseCursorState();
    FrameTest::TearDown();
  }

  SceneNode* MakeNameNode(const std::string& path) {
    SceneLockGuard lock;
    return CreateNodeByPath(kFrameOwner, path);
  }

  // A 40x40 button at x, y with usual and over images; withClick adds click
  // images, withLeave leave images. The state images start hidden, as a
  // script hides them.
  SceneNode* MakeButton(const std::string& path, int x, int y, bool withClick = true, bool withLeave = false) {
    SceneNode* button = MakeNameNode(path);
    if (!button) return nullptr;
    button->clickable = 1;
    button->isChoice = 1;
    MakeNameNode(path + "/MouseUsual");
    MakeImageNode((path + "/MouseUsual/img").c_str(), x, y, 40, 40, kUsualColour, 1);
    MakeNameNode(path + "/MouseOver");
    HideImage(MakeImageNode((path + "/MouseOver/img").c_str(), x, y, 40, 40, kOverColour, 2));
    if (withLeave) {
      MakeNameNode(path + "/MouseLeave");
      HideImage(MakeImageNode((path + "/MouseLeave/img").c_str(), x, y, 40, 40, kLeaveColour, 3));
    }
    if (withClick) {
      MakeNameNode(path + "/MouseClick");
      HideImage(MakeImageNode((path + "/MouseClick/img").c_str(), x, y, 40, 40, kClickColour, 4));
    }
    return button;
  }
  static void HideImage(SceneNode* node) {
    if (node) node->drawSlot = kHiddenSlot;
  }

  // One hit test of the button at the point (apply set): the click result.
  int Test(SceneNode* button, int x, int y, bool down, int* hitWord = nullptr) {
    SceneLockGuard lock;
    NodeRequest request;
    request.ownerKey = kFrameOwner;
    request.intArgs[kHitX] = x;
    request.intArgs[kHitY] = y;
    request.intArgs[kHitApply] = 1;
    request.flag = down ? 1 : 0;
    request.operation = ButtonHitTest;
    request.role = NodeOpRole::HitTest;
    int result = ButtonHitTest(*button, request);
    if (hitWord) *hitWord = request.intArgs[kHitWord];
    EXPECT_EQ(request.operation, &EmptyOperation);
    return result;
  }
  // Whether the point hits the button, without running its state machine.
  bool Hits(SceneNode* button, int x, int y) {
    SceneLockGuard lock;
    NodeRequest request;
    request.intArgs[kHitX] = x;
    request.intArgs[kHitY] = y;
    request.operation = ButtonHitTest;
    ButtonHitTest(*button, request);
    return request.intArgs[kHitWord] == 1;
  }

  SceneNode* At(const std::string& path) {
    SceneLockGuard lock;
    return FindNodeByPath(FindFirstTopNode(kFrameOwner), path);
  }
  uint8_t Opacity(const std::string& path) { return At(path)->sprite->opacity; }

  // Lets the frames run, as a script wait does: a frame interval later, so
  // that presenting the first frame does not wait for the fake clock.
  void LetFramesRun() {
    clock_->Advance(FrameIntervalMs());
    SuspendFrames(1);
  }
  void HoldFrames() {
    clock_->Advance(FrameIntervalMs());
    SuspendFrames(0);
  }
  // Lets the frames run and turns them for ms of the fake clock.
  void RunFrames(int ms) {
    LetFramesRun();
    for (int spent = 0; spent <= ms; spent += static_cast<int>(FrameIntervalMs())) {
      MarkWholeScreenDirty();
      Turn();
    }
  }

  CursorState cursor_;
};

}  // namespace orv::test
