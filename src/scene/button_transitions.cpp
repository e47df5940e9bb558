/*
 * Shows a button's state changes by fading, showing and hiding the images under its four state
 * sub-nodes, together with their sounds and processes. Each transition looks the sub-nodes up by
 * code and hands them to the item helpers, which accept null, so a button may lack some of them.
 * The transitions do not touch buttonFlags; the caller sets the new state after the transition has
 * run.
 */
#include "scene/button_transitions.h"

#include <string>

#include "scene/button_hit_test.h"
#include "scene/button_media_seams.h"
#include "scene/node_request.h"
#include "scene/scene_draw.h"
#include "scene/scene_node.h"
#include "scene/timed_actions.h"

namespace orv {

namespace {

// By index: 0 usual in on leaving, 1 usual out and 2 over in on entering, 3 over out on leaving, 4
// click in on pressing, 5 click out on leaving.
constexpr int32_t kDefaultFadeMs[6] = {150, 150, 0, 150, 0, 150};
constexpr int32_t kLeaveFadeInMs = 150;

// Calls fn on every node a state sub-node holds: its children, then the
// children of its first child.
template <class Fn>
void ForEachItem(SceneNode* state, Fn fn) {
  if (!state) return;
  for (SceneNode* c = state->firstChild; c;) {
    // Read before fn runs, so the walk does not depend on the links of a node fn may have changed.
    SceneNode* next = c->nextSibling;
    fn(*c);
    c = next;
  }
  if (!state->firstChild) return;
  for (SceneNode* c = state->firstChild->firstChild; c;) {
    SceneNode* next = c->nextSibling;
    fn(*c);
    c = next;
  }
}

// A fade of the image to target (per mille) over ms, as the Fade command
// starts it on a node: the node by its own name, and the subtree that follows
// its position.
void FadeImage(SceneNode& image, int32_t ms, const char* target) {
  NodeRequest request;
  request.ownerKey = image.ownerKey;
  request.pattern = image.name;
  request.durationMs = ms;
  request.textArgs[0] = target;
  request.operation = BeginFade;
  ApplyRequestToSiblings(&image, request);
}

bool IsImage(const SceneNode& node) { return node.sprite != nullptr; }

// Images fade to target over ms; with stopSounds, compulsory sounds stop.
void FadeItems(SceneNode* state, int32_t ms, const char* target, bool stopSounds) {
  ForEachItem(state, [&](SceneNode& n) {
    if (IsImage(n)) FadeImage(n, ms, target);
    if (stopSounds && n.soundChannel) StopCompulsoryButtonSound(n);
  });
}

// Images are shown (with fromZero set to 0 at once) and faded in over ms;
// sounds restart.
void FadeInItems(SceneNode* state, int32_t ms, bool fromZero) {
  ForEachItem(state, [&](SceneNode& n) {
    if (IsImage(n)) {
      // Shown first, because a fade alone does not bring a hidden image's draw slot back.
      ShowButtonImage(n);
      if (fromZero) FadeImage(n, 0, "0");
      FadeImage(n, ms, "1000");
    }
    if (n.soundChannel) RestartButtonSound(n);
  });
}

// Images go to 0 at once and are hidden.
void ClearAndHideItems(SceneNode* state, bool stopSounds) {
  ForEachItem(state, [&](SceneNode& n) {
    if (IsImage(n)) {
      FadeImage(n, 0, "0");
      // HideButtonImage passes over an image whose fade slot is busy, so this hides only if the
      // slot is idle after the 0 ms fade.
      HideButtonImage(n);
    }
    if (stopSounds && n.soundChannel) StopCompulsoryButtonSound(n);
  });
}

void HideItems(SceneNode* state) {
  ForEachItem(state, [&](SceneNode& n) {
    if (IsImage(n)) HideButtonImage(n);
  });
}

// Images are shown and set to 0 at once.
void ShowClearedItems(SceneNode* state) {
  ForEachItem(state, [&](SceneNode& n) {
    if (!IsImage(n)) return;
    ShowButtonImage(n);
    FadeImage(n, 0, "0");
  });
}

void StartProcesses(SceneNode* state) {
  ForEachItem(state, [](SceneNode& n) {
    if (n.process) StartButtonProcess(n);
  });
}

void StopProcesses(SceneNode* state) {
  ForEachItem(state, [](SceneNode& n) {
    if (n.process) StopButtonProcess(n);
  });
}

}  // namespace

// Only -1 selects the default, so 0 is a real setting: at index 1, -1 gives 150 ms and 0 fades at
// once. The index must be 0 to 5; it is not checked.
int32_t ButtonFadeMs(const SceneNode& button, int index) {
  int32_t value = button.choiceParams[index];
  return value == -1 ? kDefaultFadeMs[index] : value;
}

void ShowButtonImage(SceneNode& image) {
  // Only a hidden image is brought back; an erased one stays erased.
  if (image.drawSlot != kHiddenSlot) return;
  image.drawSlot = kDrawImageSlot;
  MarkNodeDirty(image);
}

void HideButtonImage(SceneNode& image) {
  if (image.drawSlot == kErasedSlot || image.drawSlot == kHiddenSlot) return;
  if (image.fadeSlot != kIdleSlot) return;
  // Marked before the slot changes, while the image still counts as shown; ShowButtonImage marks
  // after the change for the same reason.
  MarkNodeDirty(image);
  image.drawSlot = kHiddenSlot;
}

void RunOverTransition(SceneNode& button) {
  SceneNode* over = FindButtonEventNode(kButtonOverCode, &button);
  FadeItems(FindButtonEventNode(kButtonUsualCode, &button), ButtonFadeMs(button, 1), "0", true);
  FadeInItems(over, ButtonFadeMs(button, 2), true);
  FadeItems(FindButtonEventNode(kButtonLeaveCode, &button), 0, "0", true);
  FadeItems(FindButtonEventNode(kButtonClickCode, &button), 0, "0", true);
  StartProcesses(over);
}

void RunLeaveTransition(SceneNode& button, bool wasPressed) {
  SceneNode* over = FindButtonEventNode(kButtonOverCode, &button);
  SceneNode* leave = FindButtonEventNode(kButtonLeaveCode, &button);
  // Pressing took the usual images to 0 at once, so after a press they also come back at once
  // instead of fading.
  FadeItems(FindButtonEventNode(kButtonUsualCode, &button), wasPressed ? 0 : ButtonFadeMs(button, 0), "1000",
            false);
  FadeItems(over, ButtonFadeMs(button, 3), "0", true);
  FadeInItems(leave, kLeaveFadeInMs, true);
  FadeItems(FindButtonEventNode(kButtonClickCode, &button), ButtonFadeMs(button, 5), "0", true);
  StopProcesses(over);
  StartProcesses(leave);
}

// The usual images need nothing here, as the leave transition has already started them towards
// 1000.
void RunUsualTransition(SceneNode& button) {
  HideItems(FindButtonEventNode(kButtonOverCode, &button));
  HideItems(FindButtonEventNode(kButtonLeaveCode, &button));
  HideItems(FindButtonEventNode(kButtonClickCode, &button));
}

void RunPressedTransition(SceneNode& button) {
  SceneNode* click = FindButtonEventNode(kButtonClickCode, &button);
  // Without a "MouseClick" child the button keeps its over look while pressed, though the caller
  // still records the press.
  if (!click) return;
  FadeItems(FindButtonEventNode(kButtonUsualCode, &button), 0, "0", false);
  // Sounds of the over state play on through the press, while compulsory ones of the leave state
  // are stopped.
  ClearAndHideItems(FindButtonEventNode(kButtonOverCode, &button), false);
  ClearAndHideItems(FindButtonEventNode(kButtonLeaveCode, &button), true);
  FadeInItems(click, ButtonFadeMs(button, 4), false);
  StartProcesses(click);
}

void RunClickedTransition(SceneNode& button) {
  bool hasClick = FindButtonEventNode(kButtonClickCode, &button) != nullptr;
  FadeItems(FindButtonEventNode(kButtonUsualCode, &button), 0, "0", false);
  // The press hid the over images only if there is a click node. They are shown again at 0,
  // invisible but ready for the next over transition to fade in.
  if (hasClick) ShowClearedItems(FindButtonEventNode(kButtonOverCode, &button));
  ShowClearedItems(FindButtonEventNode(kButtonLeaveCode, &button));
}

}  // namespace orv
