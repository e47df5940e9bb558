// Cube nodes: a textured cube rendered by the software cube renderer into the
// node's own opaque 1024x576 picture, which the compositor then draws like
// any sprite. The picture is rendered again only when the cube changed.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "compositor/cube_raster.h"
#include "compositor/cube_transform.h"

namespace orv {

struct SceneNode;
struct Image;

inline constexpr int32_t kMaxCubeFaceSize = 4096;

struct CubeObject {
  int32_t dirty = 1;  // the picture must be rendered again
  CubeTransform transform{};
  CubeVertex vertices[24]{};
  std::vector<uint32_t> facePixels[6];
  CubeFaceImage faces[6];
};

// CreateCube: a cube node at path with the six face images (square, all of
// one size, at most 4096 pixels). Refused under a camera; on any failure the
// node is deleted again. The caller keeps the images. 1/0.
int CreateCubeNode(std::string_view commandText, int32_t ownerKey, std::string_view scope, std::string_view path,
                   int32_t priority, const Image* const faces[6]);
// The draw slot of cube nodes.
int DrawCubeNode(SceneNode& node);
// SetFov: stores the field of view of every matching cube (a value outside
// 1..179 draws an empty picture); nodes without a cube fail.
int SetNodesFov(std::string_view pattern, int32_t ownerKey, int32_t fov);
// The cube's place and angles, as Move and Rotate set them.
void SetCubePosition(SceneNode& node, int32_t x, int32_t y, int32_t z);
void GetCubeAngles(SceneNode& node, int32_t angles[3]);
void SetCubeAngles(SceneNode& node, const int32_t angles[3]);

}  // namespace orv
