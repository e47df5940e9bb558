// Layer effects: a named, animated change attached to one scene node. A create
// routine chosen by the effect's name builds the effect's state, ends the
// node's current effect and installs the effect's update, destroy and (where it
// draws differently) pixel routines. The frame's update pass runs the update
// routine: 1 something changed, -6 nothing to do this frame, 0 (or another
// negative value) parks it. Destroy with full 0 is the natural end of the
// animation (each effect says what it keeps); full 1 removes the effect and
// everything it made. Everything here runs under the scene lock.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "scene/action_state.h"
#include "scene/scene_node.h"

namespace orv {

struct SceneNode;
struct NodeRequest;
class ByteReader;
class ByteWriter;

// What a create routine reads of the request: durationMs, tempoName,
// effectName, intArgs[0] and intArgs[1] (the two numbers, per mille of the
// effect's range for the animated effects) and, for CreateEffect, intArgs[2]
// and intArgs[3] (the area's width and height; 0 x 0 from DrawEffect).
inline constexpr int kEffectFirstArg = 0, kEffectSecondArg = 1, kEffectWidthArg = 2, kEffectHeightArg = 3;

// The longest effect name a node keeps (bytes).
inline constexpr size_t kEffectNameMax = 63;
// The largest side of an effect area (pixels).
inline constexpr int32_t kEffectAreaMax = 4096;

// Returns the new state (also the node's effectState once attached), or null.
using LayerEffectCreate = std::shared_ptr<void> (*)(SceneNode& node, const NodeRequest& request);

// The effect names in the order they are tested. A name matches when the text
// begins with it (case-sensitive) and goes on with nothing, a tab or a space.
inline constexpr int kLayerEffectCount = 21;
extern const char* const kLayerEffectNames[kLayerEffectCount];
// Index of the matching name, or -1.
int LayerEffectIndex(std::string_view name);
// The create routine of a name; an unknown name gives one that makes nothing.
LayerEffectCreate CreateLayerEffect(std::string_view name);

// The per-node operation of DrawEffect and CreateEffect: creates the effect
// named by request.effectName and runs its update once. 0 when nothing was
// created (an unknown name leaves the node's current effect in place).
int AttachLayerEffect(SceneNode& node, NodeRequest& request);

// Frees the effect's state and gives the node back its plain drawing: the name
// cleared, the default pixel routine, no update and no destroy. Returns 1.
int ReleaseLayerEffect(SceneNode& node, int full);
// Ends the node's current effect completely (destroy with full 1).
void EndLayerEffect(SceneNode& node);

// "Passive": every node is redrawn at once; a Plain effect stops capturing, so
// it keeps the picture that redraw gives it.
void PassiveLayerEffect(SceneNode& node);

// The head of every effect state.
enum class EffectKind : int32_t {
  Plain, ColourFilter, Lens, Mosaic, Wave, Ripple, Spiral, Split, TurnOver, Rain, LookupRain, FloatBubble, Drop
};

// The animated quantity of an effect: steps from the duration at the current
// frame rate (at least 1), a 16.16 progress counter and its rate, the start
// and end value and the eased distance of each step.
struct EffectAnimation {
  int32_t durationMs = 0;
  int32_t steps = 1;
  uint64_t progress = 0;
  int32_t rate = 1;
  int32_t start = 0, end = 0;
  StepTable table;
  int32_t first = 0, second = 0;  // the request's numbers
  std::string tempo;
};

struct PieceList;

struct EffectState {
  explicit EffectState(EffectKind k, EffectAnimation* a = nullptr, PieceList* p = nullptr)
      : kind(k), animation(a), pieces(p) {}
  EffectKind kind;
  EffectAnimation* animation;  // null for effects without an animation
  PieceList* pieces;           // the split and TurnOver pieces, else null
};

// The node's effect state when it is of kind, else null. States are made as
// std::shared_ptr<EffectState> (MakeEffectState), so the stored pointer is the
// EffectState part.
template <class T>
T* EffectStateOf(const SceneNode& node, EffectKind kind) {
  auto* state = static_cast<EffectState*>(node.effectState.get());
  return state && state->kind == kind ? static_cast<T*>(state) : nullptr;
}
template <class T>
std::shared_ptr<T> MakeEffectState() {
  try {
    return std::make_shared<T>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
// The state as the node stores it.
inline std::shared_ptr<void> AsNodeState(std::shared_ptr<EffectState> state) { return state; }

// Steps and easing table over |end - start| for the request's duration and
// tempo; false when the table cannot be made.
bool StartEffectAnimation(EffectAnimation& animation, const NodeRequest& request, int32_t start, int32_t end);
// The step index (progress >> 16).
int64_t EffectStepIndex(const EffectAnimation& animation);
// start + table[k] towards the end (k at most steps), truncated.
int32_t EffectValueAt(const EffectAnimation& animation, int64_t k);
// Advances the progress by the time since the node's previous update.
void AdvanceEffect(EffectAnimation& animation, const SceneNode& node);
// True when both numbers of the request lie in 0..1000.
bool EffectNumbersValid(const NodeRequest& request);
// Stores the request's effect name in the node (cut on a character boundary).
void SetEffectName(SceneNode& node, std::string_view name);

// Save and load of an effect's state inside a node record. The routines of a
// name without a saved state write and read nothing. A load routine returns
// false when the bytes do not form a valid state (the record then fails).
using EffectSaveRoutine = void (*)(const SceneNode& node, ByteWriter& out);
using EffectLoadRoutine = bool (*)(SceneNode& node, ByteReader& in);
EffectSaveRoutine SaveLayerEffectState(std::string_view name);
EffectLoadRoutine LoadLayerEffectState(std::string_view name);
// Reads the saved state of the effect of that name as its load routine would,
// changing nothing: false when the bytes do not form a valid state. The reader
// is left after the state.
bool CheckLayerEffectState(std::string_view name, ByteReader& in);

}  // namespace orv
