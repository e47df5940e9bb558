// A scene node: one named record in a tree of named records. It has no kind
// word; what it is follows from the payloads it carries and the slot codes
// installed in it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "scene/node_payloads.h"
#include "scene/slot_codes.h"

namespace orv {

struct NodeRequest;

// The longest node name, alias or scope (bytes, without the terminator).
inline constexpr size_t kNodeNameMax = 255;
inline constexpr size_t kCommandTextMax = 2047;

// Draw routine of a node's image: takes the node and returns 0 when drawn.
using PixelRoutine = int (*)(SceneNode& node);
// Rebuilds the node's canvas from its mask sprite and the parent's canvas.
using ComposeRoutine = int (*)(SceneNode& node);
// Handles a Request verb.
using VerbHandler = int (*)(SceneNode& node, NodeRequest& request);
// Per-frame update of a layer effect.
using EffectUpdate = int (*)(SceneNode& node);
// Destroys a layer effect's state.
using EffectDestroy = void (*)(SceneNode& node, int how);

// Button state bits.
inline constexpr int32_t kButtonOver = 0x10;
inline constexpr int32_t kButtonLeft = 0x100;
inline constexpr int32_t kButtonPressed = 0x1000;
inline constexpr int32_t kButtonClicked = 0x10000;

struct SceneNode {
  uint32_t id = 0;  // 32-bit identity stored by saves (0 = none)
  std::string name;
  std::string scope;
  std::string alias;
  std::string commandText;

  int32_t hidden = 0;
  int32_t locked = 0;
  int32_t shown = 0;
  int32_t needsRedraw = 0;
  int32_t disused = 0;
  int32_t hideable = 0;
  int32_t noUpdate = 0;
  int32_t clickable = 0;
  uint32_t groupMark = 0;
  int32_t buttonFlags = 0;
  uint32_t nameHash = 0;
  int32_t priority = 0;
  int32_t creationSeq = 0;
  int32_t drawListIndex = 0;  // the screen whose draw list holds the node
  // The start of the frame that last updated the node: the clock's
  // microseconds and their millisecond reading (SetNodeUpdateTime sets both).
  uint32_t lastUpdateMs = 0;
  uint64_t lastUpdateUs = 0;
  int32_t inheritPosition = 1;
  int32_t inSnapshot = 1;
  int32_t ownerKey = -1;  // owner key of the tree (-1 = none)
  std::vector<uint32_t> textImageIds;
  int32_t dirtyTopExtra = 0;
  int32_t dirtyBottomExtra = 0;
  int32_t parentOffsetX = 0, parentOffsetY = 0, parentOffsetZ = 0;
  int32_t x = 0, y = 0, z = 0;

  std::array<ActionState, kActionCount> actions;
  TrailState trail;

  Held<ClipArea> clipArea;
  Held<NodeCanvas> childCanvas;
  Held<ImageObject> heldImage;
  std::shared_ptr<ImageObject> sprite;
  SceneNode* spriteImageOwner = nullptr;  // node whose image the sprite shows (null = its own)
  SceneNode* spriteMaskOwner = nullptr;   // node whose image the sprite uses as mask
  Held<TextObject> textObject;
  Held<SoundChannel> soundChannel;
  std::shared_ptr<MovieTexture> movie;
  Held<ProcessObject> process;
  Held<CameraRecord> offsetRecord;
  std::shared_ptr<CubeObject> cube;
  int32_t isChoice = 0;
  int32_t choiceValue = 0;
  std::array<int32_t, 6> choiceParams = {-1, -1, -1, -1, -1, -1};
  std::shared_ptr<SliderRecord> slider;

  // Slot codes, run through RunSlot.
  uint32_t fadeSlot = kIdleSlot, zoomSlot = kIdleSlot, moveSlot = kIdleSlot;
  uint32_t rotateSlot = kIdleSlot, shakeSlot = kIdleSlot, transitionSlot = kIdleSlot;
  uint32_t moviePumpSlot = kIdleSlot;
  uint32_t textSlot = kIdleSlot;
  uint32_t drawSlot = kIdleSlot;
  uint32_t enterHook = kSlotNone;

  VerbHandler verbHandler = nullptr;  // null = the generic verbs
  ComposeRoutine composeSlot = nullptr;
  PixelRoutine pixelRoutine = nullptr;  // null = the default banded blend

  std::string effectName;
  uint8_t fadeTarget = 255;  // the last fade's target opacity (kept for the snapshot)
  std::shared_ptr<void> effectState;  // non-null = an effect is attached
  EffectUpdate effectUpdateSlot = nullptr;  // null = idle
  EffectDestroy effectDestroy = nullptr;

  SceneNode* focusUp = nullptr;
  SceneNode* focusDown = nullptr;
  SceneNode* focusLeft = nullptr;
  SceneNode* focusRight = nullptr;

  SceneNode* parent = nullptr;
  SceneNode* prevSibling = nullptr;
  SceneNode* nextSibling = nullptr;
  SceneNode* firstChild = nullptr;
};

// A node whose name begins with "ROOT" counts as a root.
bool IsRootNode(const SceneNode* node);
// Byte sum of a name.
uint32_t NameHash(std::string_view name);

inline void SetNodeUpdateTime(SceneNode& node, uint64_t us) {
  node.lastUpdateUs = us;
  node.lastUpdateMs = static_cast<uint32_t>(us / 1000);
}

// Resets the node to a just-initialised record under its parent and the
// current draw list (see the node tree).
void InitSceneNode(SceneNode& node);

}  // namespace orv
