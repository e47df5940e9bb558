// The 3D record of a cube node: placement, rotation and the matrices its
// software rasteriser uses.
#pragma once

#include <cstdint>

#include "compositor/matrix3d.h"

namespace orv {

struct CubeTransform {
  int32_t valid;
  uint32_t fov;  // field of view in degrees
  int32_t x, y, z;
  double angleX, angleY, angleZ;
  double appliedX, appliedY, appliedZ;
  int32_t scaleX, scaleY, scaleZ;  // per mille
  Matrix4f rotation;
  Quaternion quaternion;
  Matrix4f inverseWorld;
  Matrix4f world;
  Matrix4f projection;
};

void Update3DTransform(CubeTransform* cube);

}  // namespace orv
