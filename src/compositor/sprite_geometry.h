// SpriteGeometry: the quad (or triangle) of an image object, its projection to
// screen corners and the per-row span table the blend kernels draw from.
#pragma once

#include <cstdint>

#include "platform/screen_layout.h"

namespace orv {

constexpr int kScreenRows = 576;

// One screen row of a polygon: horizontal limits and the 16.16 texture
// coordinates at both ends. An empty row has xMin 0x7FFF and xMax -32768.
struct EdgeEntry {
  int16_t xMin;
  int16_t xMax;
  int32_t uMin, vMin;
  int32_t uMax, vMax;
};

// The part of a camera node's record that projection reads: the camera's base
// position (baseZ is the focal distance) and its rotation angles in degrees.
struct CameraView {
  int32_t baseX, baseY, baseZ;
  int32_t angleX, angleY, angleZ;
};

struct SpriteGeometry {
  int32_t vertexCount;
  double vertices[4][3];  // x, y (up), z around the origin: TL, TR, BR, BL
  int32_t sourceWidth, sourceHeight;
  int16_t u[4], v[4];
  int16_t screenX[4], screenY[4];
  double posX, posY, posZ;
  double fineRotX, fineRotY, fineRotZ;
  int32_t rotX, rotY, rotZ;
  int32_t scaleX, scaleY, scaleZ;  // per mille
  double originX, originY;
  const EdgeEntry* clipSpans;  // per-row limits from the owner's clip area, or null
  EdgeEntry edges[kScreenRows];
  int32_t spanLength[kScreenRows];
  int32_t spanU[kScreenRows], spanV[kScreenRows];
  int32_t spanDu[kScreenRows], spanDv[kScreenRows];
  // Once the table was cleared (edgesTidy), rows edgeTop .. edgeEnd - 1 hold
  // every entry the last build wrote; the rows outside are empty.
  bool edgesTidy;
  int32_t edgeTop, edgeEnd;
};

using Matrix4d = double[4][4];

int InitTrigTables();
const double* SineTable();    // 2048 entries, i * 2pi / 2048
const double* CosineTable();  // 2048 entries

int InitGeometry(int32_t w, int32_t h, SpriteGeometry* geometry);
int SetOrigin(const char* xWord, SpriteGeometry* geometry, int32_t w, int32_t h, const char* yWord);

// out = b x a (out[i][j] = sum_k b[i][k] * a[k][j]); out may alias a or b.
void MultiplyMatrix(const Matrix4d a, const Matrix4d b, Matrix4d out);
void RotationMatrix(double ax, double ay, double az, Matrix4d out);

// Projects the vertices (row vectors times the matrix) and rebuilds the spans.
// A projection that would divide by zero or leave the 16-bit coordinate range
// draws nothing (empty table) and returns 0.
int UpdateSpriteTransform(SpriteGeometry* geometry, const CameraView* camera, int32_t rowLimit, int32_t x,
                          int32_t y);
int BuildSpans(SpriteGeometry* geometry, int32_t rowLimit);
void ClearEdgeTable(EdgeEntry* edges, int32_t count);
void ScanEdge(EdgeEntry* edges, int32_t xa, int32_t ya, int32_t ua, int32_t va, int32_t xb, int32_t yb, int32_t ub,
              int32_t vb, int32_t rowLimit);

}  // namespace orv
