/*
 * Tests the pointer against the pixels of a button's images and moves the button through its
 * states from the answer. UpdateButtons finds the button, fills a request and passes it to
 * ButtonHitTest, which lets a slider take the event first, then tests the images and runs the
 * matching transition. The state reached is kept in buttonFlags, so a click is recognised over
 * several calls. The hovered button and the group marks set here also steer the focus walk between
 * buttons.
 */
#include "scene/button_hit_test.h"

#include <atomic>
#include <mutex>

#include "compositor/image.h"
#include "compositor/image_object.h"
#include "core/cursor_state.h"
#include "core/window_focus.h"
#include "scene/button_media_seams.h"
#include "scene/button_transitions.h"
#include "scene/clip_area.h"
#include "scene/draw_list.h"
#include "scene/edit_gates.h"
#include "scene/node_path.h"
#include "scene/node_request.h"
#include "scene/node_tree.h"
#include "scene/scene_env.h"
#include "core/scene_lock.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"

namespace orv {

namespace {

// Not owned, and atomic because the accessors below use it without taking the scene lock.
std::atomic<SceneNode*> hoveredButton{nullptr};
std::once_flag hoverListenerOnce;

// The exchange clears the hovered button only if it is the node being freed, so another button
// stored meanwhile is kept.
void ForgetFreedButton(SceneNode* node) {
  SceneNode* expected = node;
  hoveredButton.compare_exchange_strong(expected, nullptr);
}

// Marks the button, its image holder and every hit image as tested.
void MarkGroup(SceneNode& button) {
  // The focus walk passes over unmarked nodes, so a button's images can be reached by keyboard
  // only after its first hit test.
  button.groupMark = 1;
  SceneNode* holder = button.firstChild;
  if (!holder) return;
  holder->groupMark = 1;
  for (SceneNode* image = holder->firstChild; image; image = image->nextSibling) image->groupMark = 1;
}

// The image's pixel under the point has a non-zero alpha byte; the point lies
// within the image's unscaled rectangle at the sprite position and within its
// clip area's screen box.
bool ImageHit(const SceneNode& node, int32_t x, int32_t y) {
  const ImageObject* sprite = node.sprite.get();
  if (!sprite || !sprite->image) return false;
  const Image* image = sprite->image;
  if (x < sprite->x || y < sprite->y) return false;
  // Taken in 64 bits because the difference can overflow 32 when the sprite lies at a negative
  // position.
  const int64_t col = int64_t{x} - sprite->x;
  const int64_t row = int64_t{y} - sprite->y;
  if (col >= image->width || row >= image->height) return false;
  const ClipArea* clip = node.clipArea.get();
  if (!clip) clip = ScreenClipArea().get();
  if (x < clip->screenX || x > clip->screenX + clip->screenW) return false;
  if (y < clip->screenY || y > clip->screenY + clip->screenH) return false;
  // Width and height bound the visible image, stride and rows the index below. With a stride of
  // 100, row 2 and column 5 give index 205.
  if (!image->pixels || col >= image->stride || row >= image->rows) return false;
  const uint32_t pixel = image->pixels[static_cast<size_t>(row) * static_cast<size_t>(image->stride) +
                                       static_cast<size_t>(col)];
  // Alpha is the top byte: 0x01000000 is a hit, 0x00FFFFFF is not.
  return (pixel >> 24) != 0;
}

// A window in the background counts as a miss, so a button under the pointer then goes through its
// leave steps.
bool TestPointer(SceneNode& button, NodeRequest& request) {
  if (!IsGameWindowForeground()) return false;
  SceneNode* holder = button.firstChild;
  if (!holder || !holder->firstChild || !holder->firstChild->sprite) return false;
  bool hit = false;
  for (SceneNode* image = holder->firstChild; image; image = image->nextSibling) {
    if (!image->sprite) continue;
    if (!ImageHit(*image, request.intArgs[kHitX], request.intArgs[kHitY])) continue;
    request.intArgs[kHitWord] = 1;
    hit = true;
    break;
  }
  return hit;
}

}  // namespace

SceneNode* HoveredButton() { return hoveredButton.load(); }

void SetHoveredButton(SceneNode* button) {
  // The listener is added once, with the first real button, before the pointer to it is stored.
  if (button) std::call_once(hoverListenerOnce, [] { AddNodeFreedListener(ForgetFreedButton); });
  hoveredButton.store(button);
}

void ClearHoveredButton() { hoveredButton.store(nullptr); }

SceneNode* FindButtonEventNode(uint32_t code, SceneNode* button) {
  if (!button) return nullptr;
  std::string_view name;
  switch (code) {
    case kButtonUsualCode: name = "MouseUsual"; break;
    case kButtonOverCode: name = "MouseOver"; break;
    case kButtonClickCode: name = "MouseClick"; break;
    case kButtonLeaveCode: name = "MouseLeave"; break;
    default: return nullptr;
  }
  for (SceneNode* c = button->firstChild; c; c = c->nextSibling)
    if (c->name == name) return c;
  return nullptr;
}

bool IsPointerOverNode(const SceneNode& node) {
  const ImageObject* sprite = node.sprite.get();
  if (!sprite || !sprite->image) return false;
  int x = 0, y = 0;
  GetGameCursorPos(x, y);
  return x >= sprite->x && x <= int64_t{sprite->x} + sprite->image->width && y >= sprite->y &&
         y <= int64_t{sprite->y} + sprite->image->height;
}

int ButtonHitTest(SceneNode& button, NodeRequest& request) {
  request.operation = EmptyOperation;
  if (button.groupMark == 0) MarkGroup(button);
  int sliderResult = 0;
  // A slider's answer ends the test here, with buttonFlags and the hovered button untouched.
  if (SliderTakesButtonEvent(button, request, &sliderResult)) return sliderResult;
  if (!HoveredButton()) SetHoveredButton(&button);

  const bool hit = TestPointer(button, request);
  // Without the apply word a hit is only reported through kHitWord; a miss still runs the leave
  // steps below.
  if (hit && !request.intArgs[kHitApply]) return 0;

  SceneLockGuard lock;
  const bool down = request.flag != 0;
  if (hit) {
    if (down) {
      // A press counts only from the over state, so dragging a held mouse button onto the image
      // does not press it. A click takes three calls on the image: up enters over, down enters
      // pressed, up again returns 1.
      if (button.buttonFlags & kButtonOver) {
        RunPressedTransition(button);
        button.buttonFlags = kButtonPressed;
      }
      return 0;
    }
    if (button.buttonFlags & kButtonPressed) {
      RunClickedTransition(button);
      button.buttonFlags = kButtonClicked;
      ChangeCursor(IDC_ARROW);
      SetHoveredButton(&button);
      return 1;
    }
    if (button.buttonFlags & kButtonOver) return 0;
    RunOverTransition(button);
    button.buttonFlags = kButtonOver;
    ChangeCursor(button.clickable ? IDC_HAND : IDC_ARROW);
    SetHoveredButton(&button);
    return 0;
  }

  const bool hovered = HoveredButton() == &button;
  // Leaving takes two misses: the first runs the leave transition and sets kButtonLeft, the second
  // runs the usual transition and sets 0. Further misses change nothing on the button.
  if (button.buttonFlags != 0 && !(button.buttonFlags & kButtonLeft)) {
    RunLeaveTransition(button, (button.buttonFlags & kButtonPressed) != 0);
    button.buttonFlags = kButtonLeft;
    if (hovered) {
      ChangeCursor(IDC_ARROW);
      ClearHoveredButton();
    }
  } else if (button.buttonFlags & kButtonLeft) {
    RunUsualTransition(button);
    button.buttonFlags = 0;
    if (hovered) {
      ChangeCursor(IDC_ARROW);
      if (!down) ClearHoveredButton();
    }
  }
  return 0;
}

int UpdateButtons(int32_t ownerKey, int32_t mouseX, int32_t mouseY, std::string_view path, int32_t buttonDown) {
  if (path.empty()) return 0;
  if (IsAutoDeleteRunning() || !IsGateOpen(EditGate::Replace)) return 0;
  // Up to 1500 ms in all (the gate wait runs twice).
  if (!WaitForGate(EditGate::Scan, kGateWaitMs / 2)) return 0;
  const int state = SceneEngineState();
  if (state != 256 && state != kSystemScreenState) return 0;
  GateHold scan(EditGate::Scan);
  // Taken after the gate wait, so that the wait does not hold up other users of the scene.
  // ButtonHitTest locks again on this thread, so the lock has to nest.
  SceneLockGuard lock;
  SceneNode* button = FindNodeByPath(FindFirstTopNode(ownerKey), path);
  if (!button) return 0;
  NodeRequest request;
  request.ownerKey = ownerKey;
  request.intArgs[kHitX] = mouseX;
  request.intArgs[kHitY] = mouseY;
  request.intArgs[kHitApply] = 1;
  request.flag = buttonDown;
  request.operation = ButtonHitTest;
  request.role = NodeOpRole::HitTest;
  return ButtonHitTest(*button, request);
}

void ResetButtonHover() {
  {
    SceneLockGuard lock;
    for (SceneNode* node : CurrentDrawList().entries) {
      // Pressed and clicked buttons keep their state. Those that leave are finished by the usual
      // transition at their next missed hit test.
      if (!(node->buttonFlags & kButtonOver)) continue;
      RunLeaveTransition(*node, false);
      node->buttonFlags = kButtonLeft;
    }
  }
  ChangeCursor(IDC_ARROW);
  ClearHoveredButton();
}

void ClearButtonGroupMarks() {
  SceneLockGuard lock;
  // ButtonHitTest looks only at the button's own mark, so clearing it is what gets images added
  // since then marked.
  for (SceneNode* node : CurrentDrawList().entries) node->groupMark = 0;
}

}  // namespace orv
