// The visual state changes of a button: what its "MouseUsual", "MouseOver",
// "MouseLeave" and "MouseClick" sub-nodes show when the pointer enters or
// leaves it, when it is pressed and when it is clicked. The caller holds the
// scene lock.
#pragma once

#include <cstdint>

namespace orv {

struct SceneNode;

// The fade duration (ms) of the button's choice parameter 0..5; -1 selects
// the default (150, 150, 0, 150, 0, 150).
int32_t ButtonFadeMs(const SceneNode& button, int index);

// The pointer entered the button.
void RunOverTransition(SceneNode& button);
// The pointer left the button; wasPressed brings the usual images back at once.
void RunLeaveTransition(SceneNode& button, bool wasPressed);
// Back to rest after leaving: over, leave and click images are hidden.
void RunUsualTransition(SceneNode& button);
// Pressed while over (only a button with a "MouseClick" sub-node changes).
void RunPressedTransition(SceneNode& button);
// Released while pressed.
void RunClickedTransition(SceneNode& button);

// Shows a hidden image again (its draw slot back from HiddenSlot), or hides
// it unless it is erased or a fade still runs on it.
void ShowButtonImage(SceneNode& image);
void HideButtonImage(SceneNode& image);

}  // namespace orv
