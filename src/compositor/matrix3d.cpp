/*
 * Builds, combines and applies 4x4 transforms and quaternion rotations. Translation sits in row 3,
 * and products read from left to right in the order they take effect. TransformPoint leaves the
 * result undivided, so after a perspective matrix the caller has to divide by the fourth
 * component.
 */
#include "compositor/matrix3d.h"

#include <cmath>

namespace orv {

Matrix4f MatrixIdentity() {
  Matrix4f r{};
  for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0f;
  return r;
}

Matrix4f MatrixScaling(float sx, float sy, float sz) {
  Matrix4f r = MatrixIdentity();
  r.m[0][0] = sx;
  r.m[1][1] = sy;
  r.m[2][2] = sz;
  return r;
}

Matrix4f MatrixTranslation(float x, float y, float z) {
  Matrix4f r = MatrixIdentity();
  r.m[3][0] = x;
  r.m[3][1] = y;
  r.m[3][2] = z;
  return r;
}

Matrix4f MatrixMultiply(const Matrix4f& a, const Matrix4f& b) {
  Matrix4f r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
      r.m[i][j] = sum;
    }
  return r;
}

// Reduces the left half of a 4x8 array to the identity while the right half, which starts as the
// identity, turns into the inverse. The result is written only at the end, so out may point to the
// input.
bool MatrixInverse(const Matrix4f& in, Matrix4f* out) {
  // Gauss-Jordan elimination with partial pivoting, in double.
  double a[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      a[i][j] = in.m[i][j];
      a[i][j + 4] = i == j ? 1.0 : 0.0;
    }
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    if (std::fabs(a[pivot][col]) < 1e-12) return false;
    if (pivot != col)
      for (int j = 0; j < 8; ++j) std::swap(a[pivot][j], a[col][j]);
    const double inv = 1.0 / a[col][col];
    for (int j = 0; j < 8; ++j) a[col][j] *= inv;
    for (int r = 0; r < 4; ++r) {
      if (r == col || a[r][col] == 0.0) continue;
      // Copied first, because the loop overwrites a[r][col] on its way along the row.
      const double f = a[r][col];
      for (int j = 0; j < 8; ++j) a[r][j] -= f * a[col][j];
    }
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out->m[i][j] = static_cast<float>(a[i][j + 4]);
  return true;
}

// Sets w to -z, so visible points have negative z. With zn 1 and zf 101, z = -1 gives depth 0, and
// z = -101 gives 101 / 101 = 1. zn and zf must differ, and aspect must not be 0.
Matrix4f MatrixPerspectiveFovRH(float fovY, float aspect, float zn, float zf) {
  Matrix4f r{};
  const float yScale = 1.0f / std::tan(fovY / 2.0f);
  r.m[0][0] = yScale / aspect;
  r.m[1][1] = yScale;
  r.m[2][2] = zf / (zn - zf);
  r.m[2][3] = -1.0f;
  r.m[3][2] = zn * zf / (zn - zf);
  return r;
}

// Expects a unit quaternion, since nothing is normalised here. A quarter turn about z, (0, 0,
// 0.707, 0.707), takes (1, 0, 0) to (0, 1, 0).
Matrix4f MatrixRotationQuaternion(const Quaternion& q) {
  Matrix4f r = MatrixIdentity();
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  r.m[0][0] = 1.0f - 2.0f * (y * y + z * z);
  r.m[0][1] = 2.0f * (x * y + z * w);
  r.m[0][2] = 2.0f * (x * z - y * w);
  r.m[1][0] = 2.0f * (x * y - z * w);
  r.m[1][1] = 1.0f - 2.0f * (x * x + z * z);
  r.m[1][2] = 2.0f * (y * z + x * w);
  r.m[2][0] = 2.0f * (x * z + y * w);
  r.m[2][1] = 2.0f * (y * z - x * w);
  r.m[2][2] = 1.0f - 2.0f * (x * x + y * y);
  return r;
}

Quaternion QuaternionIdentity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

Quaternion QuaternionRotationAxis(float ax, float ay, float az, float angle) {
  const float length = std::sqrt(ax * ax + ay * ay + az * az);
  // An axis without length has no direction, and dividing by it would give no usable numbers.
  if (length == 0.0f) return QuaternionIdentity();
  const float s = std::sin(angle / 2.0f) / length;
  return {ax * s, ay * s, az * s, std::cos(angle / 2.0f)};
}

Quaternion QuaternionMultiply(const Quaternion& first, const Quaternion& second) {
  // Hamilton product second * first: apply first, then second.
  const Quaternion& a = second;
  const Quaternion& b = first;
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// The two arrays must not overlap, as out[0] is written before in[0] is read for the next
// component.
void TransformPoint(const Matrix4f& m, const float in[3], float out[4]) {
  for (int j = 0; j < 4; ++j) out[j] = in[0] * m.m[0][j] + in[1] * m.m[1][j] + in[2] * m.m[2][j] + m.m[3][j];
}

}  // namespace orv
