// The fade, zoom, rotate and shake actions: their command cores (called by the
// script commands), per-node starters (node request operations), per-frame
// slots and resets. Moves and rule transitions live in their own files.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

struct SceneNode;
struct NodeRequest;
struct ScriptBlock;

// Command cores. Each returns 1, or 0 for an empty path; rotate and shake
// also return 0 when no node matched, shake when the swing frequency is not
// in 1..1000 (per mille of the frame rate).
int StartFadeAction(std::string_view wait, int32_t ownerKey, ScriptBlock* block, std::string_view path,
                    int32_t durationMs, std::string_view targetText, std::string_view tempo);
int StartZoomAction(std::string_view wait, int32_t ownerKey, ScriptBlock* block, std::string_view path,
                    int32_t durationMs, std::string_view scaleXText, std::string_view scaleYText,
                    std::string_view tempo);
int StartRotateAction(std::string_view wait, int32_t ownerKey, ScriptBlock* block, std::string_view path,
                      int32_t durationMs, std::string_view angleXText, std::string_view angleYText,
                      std::string_view angleZText, std::string_view tempo);
// Amplitudes are given as start x, start y, end x, end y.
int StartShakeAction(std::string_view wait, int32_t ownerKey, ScriptBlock* block, std::string_view path,
                     int32_t durationMs, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY,
                     int32_t frequency, std::string_view tempo);

// Starters: request.durationMs, request.tempoName; fade: textArgs[0] the
// target opacity in per mille; zoom: textArgs[0..1] the scales in per mille;
// rotate: textArgs[0..2] the angles; shake: packedA / packedB the start / end
// amplitudes (x in the high 16 bits, y in the low 16), intArgs[0] the
// frequency. Each returns 1.
int BeginFade(SceneNode& node, NodeRequest& request);
int BeginZoom(SceneNode& node, NodeRequest& request);
int BeginRotate(SceneNode& node, NodeRequest& request);
int BeginShake(SceneNode& node, NodeRequest& request);

// Slots: >0 when the node changed this frame, 0 when not, 1 while not armed.
int UpdateFade(SceneNode& node);
int UpdateZoom(SceneNode& node);
int UpdateRotate(SceneNode& node);
int UpdateShake(SceneNode& node);

// Free the action's tables, clear its words and make its slot idle.
void ResetFadeState(SceneNode& node);
void ResetZoomState(SceneNode& node);
void ResetRotateState(SceneNode& node);
void ResetShakeState(SceneNode& node);

// The cube's angles, for rotations of cube nodes (filled by the cube code;
// while empty, a cube node is not rotated).
struct CubeAngleHooks {
  void (*get)(SceneNode& node, int32_t angles[3]) = nullptr;
  // Sets the angles and updates the cube's 3D transform.
  void (*set)(SceneNode& node, const int32_t angles[3]) = nullptr;
};
CubeAngleHooks& GetCubeAngleHooks();

// Installs the four slots in the slot dispatch (done when the scene starts).
void RegisterTimedActionSlots();

}  // namespace orv
