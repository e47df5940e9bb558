// Cores that set one flag on every node a path pattern matches (and, through
// inheritance, on their subtrees). Each takes the scene lock, returns 0 for an
// empty pattern and 1 otherwise, whether or not anything matched; with owner
// key -1 (no tree) nothing is applied.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

// Hidden: the node is not drawn (draw slot HiddenSlot) until a show restores it.
int HideNodes(std::string_view pattern, int32_t ownerKey);
// The node no longer passes its position on: nodes created below it start at
// the origin with zero parent offsets, and requests stop at it.
int SetNodesInheritPosition(std::string_view pattern, int32_t ownerKey);
// The pointer over the node shows the hand cursor.
int SetNodesClickable(std::string_view pattern, int32_t ownerKey);

}  // namespace orv
