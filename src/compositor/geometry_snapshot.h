// A sprite geometry as saved node records store it: the vertices, sizes,
// texture and screen corners, position, whole-degree angles, scales and
// origin, then two words that were the clip-span reference and are written
// 0 (no reference reaches a file). A clip area's snapshot adds the fine
// rotation angles at its end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "compositor/sprite_geometry.h"

namespace orv {

class ByteReader;
class ByteWriter;

struct GeometrySnapshot {
  double vertices[4][3] = {};
  int32_t sourceWidth = 0, sourceHeight = 0;
  int16_t u[4] = {}, v[4] = {}, screenX[4] = {}, screenY[4] = {};
  double posX = 0, posY = 0, posZ = 0;
  int32_t rotX = 0, rotY = 0, rotZ = 0;
  int32_t scaleX = 0, scaleY = 0, scaleZ = 0;
  double originX = 0, originY = 0;
  double fineRotX = 0, fineRotY = 0, fineRotZ = 0;  // clip areas only
};

// Bytes of a snapshot without and with the fine angles.
inline constexpr size_t kGeometrySnapshotBytes = 96 + 8 + 32 + 24 + 24 + 16 + 8;
inline constexpr size_t kFineGeometrySnapshotBytes = kGeometrySnapshotBytes + 24;

void WriteGeometrySnapshot(ByteWriter& out, const SpriteGeometry& geometry, bool fineAngles);
// False when the bytes are not there.
bool ReadGeometrySnapshot(ByteReader& in, GeometrySnapshot& snapshot, bool fineAngles);
// Copies the saved values into the geometry. Without saved fine angles they
// are set from the whole-degree angles. The span tables are left to the next
// placement.
void ApplyGeometrySnapshot(const GeometrySnapshot& snapshot, bool fineAngles, SpriteGeometry& geometry);
// The snapshot of a live geometry (what a write then a read would give).
GeometrySnapshot TakeGeometrySnapshot(const SpriteGeometry& geometry);

// A geometry's vertexCount as saved: 3 (a triangle) or 4 (a quad).
inline bool ValidVertexCount(int32_t count) { return count == 3 || count == 4; }

}  // namespace orv
