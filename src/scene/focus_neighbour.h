// Keyboard focus links between buttons: which button the Up, Down, Left and
// Right keys move the pointer to from a given one.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

// Sets the neighbour of the node at fromPath in the direction named by the
// leading letters of direction ("UP", "DOWN", "LEFT", "RIGHT", any case; what
// follows them is not looked at) to the node at toPath, both in the owner's
// tree. Takes the scene lock. 0, changing nothing, when the direction is none
// of these or either node is missing.
int SetFocusNeighbour(std::string_view direction, int32_t ownerKey, std::string_view fromPath,
                      std::string_view toPath);

}  // namespace orv
