/*
 * Renders a textured cube into a picture that its node shows as an ordinary sprite. Changes to the
 * view only update the transform and set the cube's dirty flag; DrawCubeNode renders later, once
 * for however many changes came before it. SetNodesFov works by pattern through ApplyChange, while
 * the position and angle functions act on one node and neither take the scene lock nor mark the
 * node dirty.
 */
#include "scene/cube_node.h"

#include <algorithm>
#include <memory>
#include <string>

#include "compositor/d3d_device_steps.h"
#include "compositor/image.h"
#include "compositor/image_object.h"
#include "scene/change_cores.h"
#include "scene/creation_cores.h"
#include "scene/held_image_node.h"
#include "scene/node_request.h"
#include "scene/scene_draw.h"
#include "scene/scene_engine.h"
#include "scene/scene_node.h"

namespace orv {

namespace {

bool UsableFace(const Image* image) {
  return image && image->rowTable && image->width > 0 && image->width == image->height &&
         image->width <= kMaxCubeFaceSize;
}

// Renders the picture when the cube changed (nothing but black for a field
// of view outside 1..179).
void RenderIfDirty(CubeObject& cube, Image& picture) {
  if (!cube.dirty) return;
  Matrix4f projection;
  const bool drawn = CubeProjection(static_cast<int32_t>(cube.transform.fov), &projection);
  // The order matters, as matrix products do not commute: world first, then view, then projection.
  const Matrix4f transform = MatrixMultiply(MatrixMultiply(cube.transform.world, CubeViewMatrix()), projection);
  RenderCube(cube.vertices, cube.faces, drawn ? &transform : nullptr, picture.rowTable[0]);
  cube.dirty = 0;
}

int FovOperation(SceneNode& node, NodeRequest& request) {
  CubeObject* cube = node.cube.get();
  if (!cube) return 0;
  // Stored without a range check; RenderIfDirty deals with values that give no projection.
  cube->transform.fov = static_cast<uint32_t>(request.intArgs[0]);
  Update3DTransform(&cube->transform);
  cube->dirty = 1;
  MarkNodeDirty(node);
  return 1;
}

}  // namespace

int CreateCubeNode(std::string_view commandText, int32_t ownerKey, std::string_view scope, std::string_view path,
                   int32_t priority, const Image* const faces[6]) {
  NodeCreation creation(path, ownerKey, scope, commandText);
  SceneNode* node = creation.node();
  // From here on a plain return is enough to fail, because the destructor of creation deletes the
  // unfinished node.
  if (!node || node->offsetRecord) return 0;  // not under a camera
  // Face 0 passes UsableFace before its width serves as the measure for the others, so a null face
  // is never read.
  for (int f = 0; f < 6; ++f)
    if (!UsableFace(faces[f]) || faces[f]->width != faces[0]->width) return 0;
  auto cube = std::make_shared<CubeObject>();
  const int32_t size = faces[0]->width;
  int32_t sizes[6];
  for (int f = 0; f < 6; ++f) {
    // The pixels are copied, so the cube does not depend on the caller's images afterwards. Rows
    // go through rowTable and end up tightly packed: with size 256, row 2 starts at pixel 512.
    std::vector<uint32_t>& pixels = cube->facePixels[f];
    pixels.resize(static_cast<size_t>(size) * size);
    for (int32_t y = 0; y < size; ++y)
      std::copy_n(faces[f]->rowTable[y], size, pixels.begin() + static_cast<std::ptrdiff_t>(y) * size);
    // Points into facePixels, which must not be resized from now on. Moving the shared pointer
    // into the node below leaves the cube, and so this address, in place.
    cube->faces[f] = {pixels.data(), size};
    sizes[f] = size;
  }
  MakeCubeVertices(sizes, cube->vertices);
  CubeTransform& t = cube->transform;
  t.fov = 60;
  t.scaleX = t.scaleY = t.scaleZ = 1000;
  Update3DTransform(&t);

  ImageObject* object = CreateImageObject(kCubePictureWidth, kCubePictureHeight, 0, 255);
  if (!object || !object->image || !object->geometry) {
    if (object) FreeImageObject(&object);
    return 0;
  }
  // The picture sits at the origin; the cube's own position is kept in its transform.
  node->x = node->y = 0;
  PlaceNodeSprite(*node, *object, priority);
  object->owner = node;
  object->image->owner = node;
  node->sprite = ShareImageObject(object);
  node->cube = std::move(cube);
  node->textSlot = kIdleSlot;
  node->drawSlot = kDrawCubeNode;
  return creation.Succeed();
}

int DrawCubeNode(SceneNode& node) {
  if ((node.hideable && SceneHideFlag()) || !node.shown) return 0;
  CubeObject* cube = node.cube.get();
  ImageObject* sprite = node.sprite.get();
  if (!cube || !sprite || !sprite->image) return 0;
  // Nothing is rendered now, and the flag makes the next draw that gets through render the picture
  // afresh.
  if (DeviceLost() || sprite->opacity == 0) {
    cube->dirty = 1;
    return 0;
  }
  RenderIfDirty(*cube, *sprite->image);
  // Runs after the rendering because it reads the picture. An installed routine, such as the one
  // SetNodesSurface sets, replaces the plain sprite draw.
  const int r = node.pixelRoutine ? node.pixelRoutine(node) : DrawNodeSprite(node, nullptr);
  // Any other result leaves the redraw request standing.
  if (r == 0) node.needsRedraw = 0;
  return 1;
}

int SetNodesFov(std::string_view pattern, int32_t ownerKey, int32_t fov) {
  NodeRequest request;
  request.intArgs[0] = fov;
  request.operation = FovOperation;
  return ApplyChange(pattern, ownerKey, request);
}

// Takes absolute coordinates and replaces all three; a node without a cube is left alone.
void SetCubePosition(SceneNode& node, int32_t x, int32_t y, int32_t z) {
  CubeObject* cube = node.cube.get();
  if (!cube) return;
  cube->transform.x = x;
  cube->transform.y = y;
  cube->transform.z = z;
  Update3DTransform(&cube->transform);
  cube->dirty = 1;
}

// Without a cube the array is not written, so the caller should fill it beforehand.
void GetCubeAngles(SceneNode& node, int32_t angles[3]) {
  const CubeObject* cube = node.cube.get();
  if (!cube) return;
  angles[0] = static_cast<int32_t>(cube->transform.angleX);
  angles[1] = static_cast<int32_t>(cube->transform.angleY);
  angles[2] = static_cast<int32_t>(cube->transform.angleZ);
}

void SetCubeAngles(SceneNode& node, const int32_t angles[3]) {
  CubeObject* cube = node.cube.get();
  if (!cube) return;
  cube->transform.angleX = angles[0];
  cube->transform.angleY = angles[1];
  cube->transform.angleZ = angles[2];
  // Must follow the new angles, since rendering uses the world matrix and not the angles
  // themselves.
  Update3DTransform(&cube->transform);
  cube->dirty = 1;
}

}  // namespace orv
