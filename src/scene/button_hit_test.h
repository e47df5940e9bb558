// Buttons: the per-pixel hit test and the state machine it drives (pointer
// over, left, pressed, clicked, usual), the hovered button, the group marks and
// the keyboard and wheel focus moves between buttons.
//
// A button is a node whose first child is the image holder; the holder's
// children are the hit images. The button's children named "MouseUsual",
// "MouseOver", "MouseClick" and "MouseLeave" hold what each state shows.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

struct SceneNode;
struct NodeRequest;

// Codes of the state sub-nodes: the byte sum of the state word.
inline constexpr uint32_t kButtonUsualCode = 522;  // "Usual"
inline constexpr uint32_t kButtonOverCode = 412;   // "Over"
inline constexpr uint32_t kButtonClickCode = 486;  // "Click"
inline constexpr uint32_t kButtonLeaveCode = 493;  // "Leave"

// Words of a hit request (a NodeRequest whose operation is ButtonHitTest):
// intArgs[kHitX], intArgs[kHitY] the pointer in game coordinates,
// intArgs[kHitApply] 1 to run the state machine, intArgs[kHitWord] set to 1 on
// a hit; `flag` is the button-down flag.
inline constexpr int kHitX = 0;
inline constexpr int kHitY = 1;
inline constexpr int kHitApply = 2;
inline constexpr int kHitWord = 3;

// The select statement's test of one button: 1 when it was clicked (pressed
// and released over it), else 0. Finds the button by path in the owner's tree
// and runs ButtonHitTest with apply set, under the scan gate and the scene
// lock. 0 for an empty path, while disused nodes are being deleted or a node
// is being replaced, when the scan gate stays closed, and outside engine
// states 256 and 400.
int UpdateButtons(int32_t ownerKey, int32_t mouseX, int32_t mouseY, std::string_view path, int32_t buttonDown);

// The hit test and state machine of one button (also a request operation,
// role HitTest): returns 1 when the button was clicked. Replaces the request's
// operation by EmptyOperation, so a walk stops after the first button tested.
// The caller holds the scene lock.
int ButtonHitTest(SceneNode& button, NodeRequest& request);

// The state sub-node of the button for a code above, or null.
SceneNode* FindButtonEventNode(uint32_t code, SceneNode* button);

// Every button of the current screen with the pointer over it leaves (state
// 0x100); the cursor becomes the arrow and no button is hovered.
void ResetButtonHover();
// Clears the group mark of every node of the current screen.
void ClearButtonGroupMarks();

// The button the pointer is over (or last entered); null for none. It is
// forgotten when its node is freed.
SceneNode* HoveredButton();
void SetHoveredButton(SceneNode* button);
void ClearHoveredButton();

// True when the pointer (game coordinates) lies within the node's sprite
// rectangle, edges included. False for a node without a sprite.
bool IsPointerOverNode(const SceneNode& node);

// Wait-event codes that move the focus.
inline constexpr int kNavTab = 261;
inline constexpr int kNavWheelUp = 1025;
inline constexpr int kNavWheelDown = 1026;
inline constexpr int kNavUp = 1281;
inline constexpr int kNavDown = 1282;
inline constexpr int kNavLeft = 1283;
inline constexpr int kNavRight = 1284;
inline constexpr int kNavPageUp = 1285;
inline constexpr int kNavPageDown = 1286;
inline constexpr int kNavHome = 1287;
inline constexpr int kNavEnd = 1288;

// Keyboard and wheel navigation over the marked buttons of every tree of the
// current screen: warps the pointer onto the next button's image. Takes the
// scene lock. 1, or 0 when the frames are not running.
int NavigateButtons(int code);
// The walk itself, without the frames check (the caller holds the scene lock).
void NavigateMarkedButtons(int code);

}  // namespace orv
