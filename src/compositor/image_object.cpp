/*
 * Creates and frees the objects that pair an image with its sprite geometry. The allocators set
 * the defaults (full opacity, normal blend kernels, image ownership) and the Create functions
 * build on them. Those that are handed an image clear ownsImage, so the caller must keep that
 * image alive as long as the object uses it. FreeImageObject undoes them all and is also stored in
 * each object as its release callback.
 */
#include "compositor/image_object.h"

#include <new>

#include "compositor/blend_workers.h"

namespace orv {

ImageObject* AllocImageObjectWithoutGeometry() {
  ImageObject* object = new (std::nothrow) ImageObject{};
  if (!object) return nullptr;
  object->ownsImage = 1;
  object->opacity = 255;
  object->release = FreeImageObject;
  SelectBlendKernels(object, BlendNormal);
  return object;
}

ImageObject* AllocImageObject() {
  ImageObject* object = AllocImageObjectWithoutGeometry();
  if (!object) return nullptr;
  object->geometry = new (std::nothrow) SpriteGeometry{};
  if (!object->geometry) {
    // Only the defaults are set so far, so a plain delete is enough.
    delete object;
    return nullptr;
  }
  return object;
}

ImageObject* CreateImageObject(int32_t w, int32_t h, uint32_t colour, uint32_t alpha) {
  ImageObject* object = AllocImageObject();
  if (!object) return nullptr;
  object->image = CreateBlankImage(w, h, colour, alpha);
  if (!object->image) {
    // There is no image yet, so this drops just the geometry and the object.
    FreeImageObject(&object);
    return nullptr;
  }
  InitGeometry(object->image->width, object->image->height, object->geometry);
  return object;
}

ImageObject* CreateImageObjectFromImage(Image* image) {
  if (!image) return nullptr;
  ImageObject* object = AllocImageObject();
  if (!object) return nullptr;
  object->ownsImage = 0;
  object->image = image;
  InitGeometry(image->width, image->height, object->geometry);
  return object;
}

ImageObject* CreateImageObjectFromQuad(Image* image, int16_t uA, int16_t vA, int16_t uB, int16_t vB, int16_t uC,
                                       int16_t vC, int16_t uD, int16_t vD, int32_t w, int32_t h) {
  if (!image) return nullptr;
  ImageObject* object = AllocImageObject();
  if (!object) return nullptr;
  object->ownsImage = 0;
  object->image = image;
  SpriteGeometry* g = object->geometry;
  InitGeometry(w, h, g);
  const int16_t us[4] = {uA, uB, uC, uD}, vs[4] = {vA, vB, vC, vD};
  for (int i = 0; i < 4; ++i) {
    g->u[i] = us[i];
    g->v[i] = vs[i];
  }
  g->vertexCount = 4;
  return object;
}

ImageObject* CreateTriangleImageObject(Image* image, int32_t w, int32_t h, int16_t uA, int16_t vA, int16_t uB,
                                       int16_t vB, int16_t uC, int16_t vC) {
  if (!image) return nullptr;
  ImageObject* object = AllocImageObject();
  if (!object) return nullptr;
  object->ownsImage = 0;
  object->image = image;
  SpriteGeometry* g = object->geometry;
  InitGeometry(w, h, g);
  g->u[0] = uA, g->v[0] = vA;
  g->u[1] = uB, g->v[1] = vB;
  g->u[2] = uC, g->v[2] = vC;
  g->vertexCount = 3;

  // Corners of the box centred on the origin, y up.
  const double hw = w >> 1, hh = h >> 1;
  const double topLeft[2] = {-hw, hh}, topRight[2] = {hw, hh};
  const double bottomRight[2] = {hw, -hh}, bottomLeft[2] = {-hw, -hh};
  const double* corners[3] = {nullptr, nullptr, nullptr};
  // The coordinates that A, B and C share tell which corners they sit on. A (0,0), B (64,0), C
  // (0,64) takes the first case; with w 100 and h 50 the vertices become (-50,25), (50,25),
  // (-50,-25). When no case fits, the vertices stay as InitGeometry left them.
  if (uA == uC && vA == vB) {
    corners[0] = topLeft, corners[1] = topRight, corners[2] = bottomLeft;
  } else if (uA == uB) {
    corners[0] = topRight, corners[1] = bottomRight, corners[2] = bottomLeft;
  } else if (uA == uC && vB == vC) {
    corners[0] = topLeft, corners[1] = bottomRight, corners[2] = bottomLeft;
  } else if (vA == vB && uB == uC) {
    corners[0] = topLeft, corners[1] = topRight, corners[2] = bottomRight;
  }
  if (corners[0]) {
    for (int i = 0; i < 3; ++i) {
      g->vertices[i][0] = corners[i][0];
      g->vertices[i][1] = corners[i][1];
      g->vertices[i][2] = 0.0;
    }
  }
  return object;
}

int FreeImageObject(ImageObject** slot) {
  if (!slot || !*slot) return 0;
  ImageObject* object = *slot;
  // A kept object still counts as success, and the slot goes on pointing to it.
  if (object->keep) return 1;
  if (object->ownsImage && object->image) ReleaseImage(&object->image);
  delete object->geometry;
  delete object;
  *slot = nullptr;
  return 1;
}

}  // namespace orv
