// Straight and Bezier moves: a node runs through a precomputed list of points
// (a 3D line, or a chain of cubic Bezier segments) and the eased step table
// picks the point of each step.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

struct SceneNode;
struct NodeRequest;
struct ScriptBlock;

// Points of a straight move's buffer, and of each Bezier segment.
inline constexpr int kMaxLinePoints = 16000;
inline constexpr int kBezierSegmentPoints = 1024;

// Command cores of Move, MoveCamera and MoveCube (zText empty for Move) and of
// BezierMove. 1, or 0 for an empty path.
int StartMoveAction(int32_t durationMs, std::string_view wait, int32_t ownerKey, ScriptBlock* block,
                    std::string_view path, std::string_view xText, std::string_view yText, std::string_view zText,
                    std::string_view tempo);
int StartBezierMoveAction(int32_t durationMs, std::string_view wait, int32_t ownerKey, ScriptBlock* block,
                          std::string_view path, std::string_view pointsText, std::string_view tempo);

// Starters: request.durationMs and request.tempoName; BeginMove reads the x, y
// and z texts from textArgs[0..2], BeginBezierMove the point list from
// textArgs[0]. Each returns 1.
int BeginMove(SceneNode& node, NodeRequest& request);
int BeginBezierMove(SceneNode& node, NodeRequest& request);

// Slot of both moves: >0 when the node moved this frame, 0 when not, 1 while
// not armed.
int UpdateMove(SceneNode& node);

// Frees the move's buffers and tables, clears its words and makes its slot idle.
void ResetMoveState(SceneNode& node);

// Installs the move and transition slots in the slot dispatch.
void RegisterMoveSlots();

}  // namespace orv
