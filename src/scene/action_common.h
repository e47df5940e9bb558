// What every timed action shares: the step count of a duration, the progress
// counter, relative argument texts, the tempo word and the command core that
// applies a starter to every node of a path and then waits as asked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "scene/action_state.h"

namespace orv {

struct SceneNode;
struct NodeRequest;
struct ScriptBlock;

// Steps of an action at the selected frame rate: trunc(duration x frames per
// second / 1000), at least 1.
int32_t ActionStepCount(int32_t durationMs);

// Advances a 16.16 progress counter by the time since sinceMs scaled by the
// play speed (1.0 in state 400, 32 while skipping): one frame interval of
// scaled time is one step. Only in engine states 256 and 400; other states
// leave it alone. Computed in 64 bits and saturating. Returns the increment.
uint64_t AdvanceProgress(uint64_t* progress, int32_t* rate, uint32_t sinceMs);

// Frees the step tables of an action and clears all its words (armed too).
void ClearActionState(ActionState& state);
// Stores the tempo word (at most kTempoNameMax bytes, cut on a character boundary).
void SetActionTempo(ActionState& state, std::string_view tempo);

// Reads an action argument: "@" and a "#"/"$" variable name is the variable's
// number plus current, "@" and a number is the number plus current, anything
// else the plain number. False when the variable does not exist.
bool ParseActionValue(std::string_view text, int32_t current, int32_t* value);

// Skip mode completes an action under 544 ms at once (duration / 32 below 17).
bool CompletesAtOnceInSkip(int32_t durationMs);

// The command core of the timed actions. Under the scene lock: (with
// shortInSkip) a duration under 544 ms becomes 0 in skip mode, then the
// request is applied from the owner's first top-level node. Then the wait
// text decides: "TRUE" (any case) with a non-zero duration waits until the
// actions of slotCode end, a non-zero integer waits at most that many ms,
// anything else returns at once. The frames run during the wait and are
// suspended again after it (not for a block on its own thread).
// Returns 0 for an empty pattern, else 1; *matched tells whether the request
// reached a node.
int RunActionCommand(NodeRequest& request, std::string_view wait, ScriptBlock* block, uint32_t slotCode,
                     bool shortInSkip, bool* matched = nullptr);

// Rebuilds the spans of the node's sprite at its position plus (dx, dy),
// through its camera when it has one, and recomposes its canvas.
void RebuildSpriteSpans(SceneNode& node, int32_t dx = 0, int32_t dy = 0);
// True when the node owns its clip area.
bool OwnsClipArea(const SceneNode& node);

// The motion trail's part in the actions (filled by the trail code; empty
// entries do nothing): record a trail step of one action kind (>0 when it
// changed the picture), flush that kind of an active trail, and whether an
// ended action's trail still fades out (it then steps the trail once).
struct ActionTrailHooks {
  int (*step)(SceneNode& node, int kind) = nullptr;
  void (*flush)(SceneNode& node, int kind) = nullptr;
  bool (*fadingOut)(SceneNode& node, int kind) = nullptr;
};
ActionTrailHooks& GetActionTrailHooks();
int TrailStep(SceneNode& node, int kind);
void FlushTrail(SceneNode& node, int kind);
bool TrailFadingOut(SceneNode& node, int kind);

}  // namespace orv
