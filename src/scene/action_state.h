// The state of one timed action of a node (fade, move, zoom, rotate, shake,
// rule transition). Every action shares the common words at the head: the
// duration becomes stepCount steps at the current frame rate, the eased
// distance of each step sits in a step table, and a 16.16 progress counter,
// advanced from elapsed time and the play speed, picks the step.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orv {

// Eased distance per step: entries 0..stepCount are filled, the rest are -1.
using StepTable = std::vector<double>;

struct FadeWords {
  uint8_t fromOpacity = 0, toOpacity = 0;
};

struct ZoomWords {
  int32_t fromScaleX = 0, fromScaleY = 0, toScaleX = 0, toScaleY = 0;  // per mille
};

struct RotateWords {
  std::array<int32_t, 3> fromAngle{}, toAngle{};  // x, y, z in the geometry's angle unit
};

struct ShakeWords {
  int32_t fromAmplitudeX = 0, toAmplitudeX = 0, fromAmplitudeY = 0, toAmplitudeY = 0;
  uint32_t lastSwingMs = 0;
  int32_t sign = 1;
  int32_t lastDx = 0, lastDy = 0;
  int32_t swingIntervalMs = 0;
};

// One point of a move's path; an empty point holds -32768 in every coordinate.
struct MovePoint {
  int32_t x = -32768, y = -32768, z = -32768;
};

struct MoveWords {
  int32_t fromX = 0, fromY = 0, fromZ = 0, toX = 0, toY = 0, toZ = 0;
  std::vector<MovePoint> points;
  std::string pathText;  // a Bezier path with its variables replaced, for the snapshot
};

struct TransitionWords {
  int32_t fromLevel = 0, toLevel = 0;  // 0..255
  int32_t ruleWidth = 1024, ruleHeight = 576;
  std::vector<uint8_t> ruleValues;        // one rule level per screen pixel
  std::array<uint8_t, 256> alphaMap{};    // opacity of each rule level
  double softness = 0.0;                  // 255 / soft-band width
  std::string ruleName;
};

inline constexpr size_t kTempoNameMax = 15;

struct ActionState {
  // Common words.
  int32_t armed = 0;     // 0 after the start: the slot waits (reporting activity) until the node is shown
  int32_t restored = 0;  // rebuilt from a save: the next start of the action only clears it
  // 16.16 frame counter: the bits above 16 are the step index. Kept in 64 bits
  // and saturating, so very long actions and long pauses still end.
  uint64_t progress = 0;
  int32_t rate = 1;  // multiplier of the progress increment
  int32_t durationMs = 0;
  int32_t stepCount = 0;
  std::array<StepTable, 3> stepTables;  // x (or the only one), y, z
  std::string tempo;                    // easing name, at most kTempoNameMax bytes
  int32_t finished = 0;                 // transitions: past the last step, no longer waited for

  FadeWords fade;
  ZoomWords zoom;
  RotateWords rotate;
  ShakeWords shake;
  MoveWords move;
  TransitionWords transition;
};

inline int64_t StepIndex(const ActionState& state) { return static_cast<int64_t>(state.progress >> 16); }

}  // namespace orv
