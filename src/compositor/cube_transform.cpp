/*
 * Rebuilds a cube record's rotation, world, inverse world and projection matrices from its
 * placement, per-mille scales, angles and field of view in degrees.
 */
#include "compositor/cube_transform.h"

namespace orv {

namespace {
constexpr float kRadiansPerDegree = 0.017453292f;
}

void Update3DTransform(CubeTransform* cube) {
  if (!cube) return;
  Matrix4f world = MatrixIdentity();
  // A scale of 1500 becomes 1.5. Each later matrix is passed as the first factor, and the order
  // matters because these products do not commute.
  world = MatrixMultiply(MatrixScaling(cube->scaleX / 1000.0f, cube->scaleY / 1000.0f, cube->scaleZ / 1000.0f), world);
  world = MatrixMultiply(MatrixTranslation(float(cube->x), float(cube->y), float(cube->z)), world);

  Quaternion q = QuaternionIdentity();
  q = QuaternionMultiply(q, QuaternionRotationAxis(1, 0, 0, float(cube->angleX) * kRadiansPerDegree));
  q = QuaternionMultiply(q, QuaternionRotationAxis(0, 1, 0, float(cube->angleY) * kRadiansPerDegree));
  q = QuaternionMultiply(q, QuaternionRotationAxis(0, 0, 1, float(cube->angleZ) * kRadiansPerDegree));
  cube->quaternion = q;
  cube->rotation = MatrixRotationQuaternion(q);
  world = MatrixMultiply(cube->rotation, world);
  cube->world = world;
  // A world matrix without an inverse, such as one with a zero scale, leaves the identity here.
  if (!MatrixInverse(world, &cube->inverseWorld)) cube->inverseWorld = MatrixIdentity();
  cube->projection = MatrixPerspectiveFovRH(float(cube->fov) * kRadiansPerDegree, 1.7777778f, 0.1f, 2000.0f);
  cube->appliedX = cube->angleX;
  cube->appliedY = cube->angleY;
  cube->appliedZ = cube->angleZ;
  cube->valid = 1;
}

}  // namespace orv
