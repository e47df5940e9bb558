// Motion trails: a node with a sprite leaves fading copies of itself behind
// while it moves, rotates, zooms or shakes. Copy k repeats the action k lags
// later; after the action all copies catch up within one lag. The copies are
// drawn with the node's own draw routine at a share of its opacity, under or
// over the node.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "compositor/sprite_geometry.h"
#include "scene/node_payloads.h"

namespace orv {

struct SceneNode;

inline constexpr int32_t kMaxTrailCopies = 128;

// The shake displacement from a step on (the history a shake copy reads).
struct ShakeMark {
  int64_t step = 0;
  int32_t dx = 0, dy = 0;
};

// Entry 0 is the node itself, entries 1..copyCount its copies.
struct TrailCopies {
  int32_t x[kMaxTrailCopies + 1] = {};
  int32_t y[kMaxTrailCopies + 1] = {};
  int32_t shakeDx[kMaxTrailCopies + 1] = {};
  int32_t shakeDy[kMaxTrailCopies + 1] = {};
  SpriteGeometry geometries[kMaxTrailCopies + 1];
  std::vector<ShakeMark> shakeHistory;
};

// Switches the node's trail on with these settings: 0 (trail unchanged) for
// more than 128 copies, a negative count or lag, or an opacity outside
// 1..1000, and for a node without a sprite geometry. Every copy starts where
// the node is now.
int SetupTrail(SceneNode& node, int32_t copyCount, int32_t opacityPerMille, int32_t lagMs, int32_t drawUnder);
// Switches the trail off: the copies still on screen are marked for redraw
// and the copies are freed.
void StopTrail(SceneNode& node);
// Sets an active trail up again with its own settings (after the node's
// origin changed).
void RefreshTrail(SceneNode& node);

// One step of the copies of an action kind (TrailKind); >0 when a copy changed.
int StepTrail(SceneNode& node, int kind);
// An action of this kind ends: the copies take the node's current state for it.
void FlushTrailKind(SceneNode& node, int kind);
// After an action ended: steps its copies once; true while any still trails.
bool TrailStillFading(SceneNode& node, int kind);
// Draws the copies while any of them trails behind.
void DrawTrail(SceneNode& node);
// Fills the actions' trail hooks with the routines above.
void InstallTrailHooks();

// SetBlur: for each matching node with a sprite, on = SetupTrail with the
// settings, else the trail is switched off; the node is marked dirty. 0 for an
// empty pattern, else 1.
int SetNodesBlur(std::string_view pattern, int32_t ownerKey, int32_t on, int32_t copyCount, int32_t opacityPerMille,
                 int32_t lagMs, int32_t drawUnder);

}  // namespace orv
