// Small single-precision 4x4 matrix and quaternion helpers in the row-vector
// convention (a point is a row vector multiplied on the left: p' = p x M).
#pragma once

namespace orv {

struct Matrix4f {
  float m[4][4];
};

struct Quaternion {
  float x, y, z, w;
};

Matrix4f MatrixIdentity();
Matrix4f MatrixScaling(float sx, float sy, float sz);
Matrix4f MatrixTranslation(float x, float y, float z);
// a x b: with row vectors, a is applied first.
Matrix4f MatrixMultiply(const Matrix4f& a, const Matrix4f& b);
// False (and out untouched) when the matrix cannot be inverted.
bool MatrixInverse(const Matrix4f& in, Matrix4f* out);
// Right-handed perspective: fovY in radians, z mapped to 0..1 between zn and zf.
Matrix4f MatrixPerspectiveFovRH(float fovY, float aspect, float zn, float zf);
Matrix4f MatrixRotationQuaternion(const Quaternion& q);

Quaternion QuaternionIdentity();
// Rotation by angle (radians) about the axis (normalised here).
Quaternion QuaternionRotationAxis(float ax, float ay, float az, float angle);
// The rotation first followed by second.
Quaternion QuaternionMultiply(const Quaternion& first, const Quaternion& second);

// Transforms the point (x, y, z, 1) and returns x, y, z, w.
void TransformPoint(const Matrix4f& m, const float in[3], float out[4]);

}  // namespace orv
