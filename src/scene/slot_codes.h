// Slot codes: every node behaviour plugs in through a slot that holds one of
// these codes. Waits compare them and the save snapshot stores them, and
// RunSlot dispatches them in one place.
#pragma once

#include <cstdint>

namespace orv {

struct SceneNode;

enum SlotCode : uint32_t {
  kSlotNone = 0,               // in waits: any activity
  kIdleSlot = 0x1001,          // nothing to do: -1
  kErasedSlot = 0x1002,        // erased by the "Erase" verb: -2, needsRedraw
  kHiddenSlot = 0x1003,        // hidden by Hide: -3, needsRedraw
  kTextDoneSlot = 0x1004,      // text finished: -5, needsRedraw
  kDrawImageSlot = 0x2001,     // draw of image and text nodes
  kTextProcessSlot = 0x2002,   // text reveal
  kComposeCanvasSlot = 0x2003, // draw of mask nodes
  kDrawCubeNode = 0x2004,      // draw of cube nodes
  kUpdateMove = 0x3001,
  kUpdateFade = 0x3002,
  kUpdateZoom = 0x3003,
  kUpdateRotate = 0x3004,
  kUpdateShake = 0x3005,
  kUpdateTransition = 0x3006,
  kChooseDrawSlot = 0x4001,    // enter hook
  kMovieFramePumpSlot = 0x6001,
  // Slots that are never written into a snapshot (this engine's own numbers).
  kBacklogDrawSlot = 0x7001,
  kBacklogTextSlot = 0x7002,
};

// Results of the placeholder slots.
inline constexpr int kIdleResult = -1;
inline constexpr int kErasedResult = -2;
inline constexpr int kHiddenResult = -3;
inline constexpr int kTextWaitResult = -4;  // text slot result that keeps the reveal going
inline constexpr int kTextDoneResult = -5;
inline constexpr int kEffectKeepResult = -6;

using SlotRoutine = int (*)(SceneNode& node);

// Installs the routine of a code (the subsystems that own a slot kind call this
// once at start). Codes without a routine run as IdleSlot.
void RegisterSlotRoutine(uint32_t code, SlotRoutine routine);
// Runs the slot code on the node; 0 (no slot) returns 0 without doing anything.
int RunSlot(SceneNode& node, uint32_t code);
// True for the placeholder codes that mean "nothing to do".
bool IsPlaceholderSlot(uint32_t code);

// The codes a saved node record stores for its slots. A slot that holds one of
// the sixteen saved codes gives that code; no slot and any other slot (the
// backlog's own) give 0. Reading back, a saved code gives its slot, and 0 or
// an unknown code gives kSlotNone (none).
uint32_t SlotToCode(uint32_t slot);
uint32_t CodeToSlot(uint32_t code);

}  // namespace orv
