// The software renderer of cube nodes: six textured faces of a cube drawn
// into an opaque 1024x576 picture.
//
// The view: the eye stands on the z axis kCubeEyeDistance in front of the
// origin and looks at it, x to the right, y downwards, z away from the eye,
// so a cube moved by x, y, z goes right, down and away, like a sprite's Move.
// At a field of view of 60 degrees the unrotated cube at the origin lies
// wholly in the picture with its front face centred on (512, 288), and no
// face seen from outside reaches the far plane at any rotation.
//
// The faces, in order, each seen from outside (u to the right, v down):
//   1 front (z = -500, faces the eye, upright), 2 back (z = +500, seen from
//   behind after half a turn about y), 3 right (x = +500), 4 left (x = -500),
//   5 top (y = -500), 6 bottom (y = +500).
// Texture coordinates are inset by half a texel: 0.5 / size .. 1 - 0.5 / size.
//
// Drawing: the picture is cleared to opaque black; each face is transformed
// (row vectors: vertex x world x view x projection), clipped against the near
// and far planes in homogeneous coordinates and then at the picture's edges,
// culled unless seen from outside, and filled at pixel centres with the
// top-left rule (faces sharing an edge neither leave a gap nor cover a pixel
// twice). Texels are sampled bilinearly with perspective-correct u, v, texel
// centres at (i + 0.5) / size; the colour is the texel's, alpha always 255.
#pragma once

#include <cstdint>

#include "compositor/matrix3d.h"

namespace orv {

inline constexpr int32_t kCubePictureWidth = 1024;
inline constexpr int32_t kCubePictureHeight = 576;
inline constexpr float kCubeEyeDistance = 1400.0f;
inline constexpr float kCubeHalfSize = 500.0f;
inline constexpr float kCubeAspect = 1.7777778f;
inline constexpr float kCubeNear = 0.1f;
inline constexpr float kCubeFar = 2000.0f;
inline constexpr uint32_t kCubeClearColour = 0xFF000000u;

struct CubeVertex {
  float x, y, z, u, v;
};

// One square face image: size x size pixels (0xAARRGGBB), rows size apart.
struct CubeFaceImage {
  const uint32_t* pixels = nullptr;
  int32_t size = 0;
};

// The 24 vertices (four per face, in the face order above) for faces of the
// given sizes.
void MakeCubeVertices(const int32_t faceSizes[6], CubeVertex out[24]);
// The view described above.
Matrix4f CubeViewMatrix();
// The projection of a field of view in degrees; false (nothing to draw) for
// one outside 1..179.
bool CubeProjection(int32_t fovDegrees, Matrix4f* out);

// Clears target (1024x576, rows 1024 pixels apart) to opaque black and, with
// a transform (vertex to clip space), draws the faces. coverage, when given
// (1024x576 bytes), counts the pixels each face wrote.
void RenderCube(const CubeVertex vertices[24], const CubeFaceImage faces[6], const Matrix4f* transform,
                uint32_t* target, uint8_t* coverage = nullptr);

}  // namespace orv
