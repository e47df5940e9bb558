// The record of a camera node, inherited by the nodes below it: their spans
// are built through its view, and its z is added to their priority.
#pragma once

#include <cstdint>

#include "compositor/sprite_geometry.h"

namespace orv {

struct CameraRecord {
  int32_t changed = 0;  // set when the camera moved; the frame's update pass clears it
  CameraView view{};    // base position and angles
  int32_t x = 0, y = 0, z = 0;  // current position
};

}  // namespace orv
