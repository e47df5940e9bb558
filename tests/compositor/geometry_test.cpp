#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "compositor/cube_transform.h"
#include "compositor/matrix3d.h"
#include "compositor/sprite_geometry.h"

namespace orv {
namespace {

std::unique_ptr<SpriteGeometry> Quad(int w, int h) {
  auto g = std::make_unique<SpriteGeometry>();
  InitGeometry(w, h, g.get());
  return g;
}

bool TableEmpty(const SpriteGeometry& g) {
  for (int y = 0; y < kScreenRows; ++y)
    if (g.spanLength[y] != 0 || g.edges[y].xMin != 0x7FFF || g.edges[y].xMax != -32768) return false;
  return true;
}

TEST(GeometryTest, DefaultQuadProjectsToItsBoxWithUnitSteps) {
  auto g = Quad(100, 50);
  EXPECT_EQ(g->vertices[0][0], -50);
  EXPECT_EQ(g->vertices[0][1], 25);
  EXPECT_EQ(g->vertices[2][1], -24);
  EXPECT_EQ(g->originX, 50);
  EXPECT_EQ(g->originY, 25);
  EXPECT_EQ(g->posZ, 1000.0);
  ASSERT_EQ(UpdateSpriteTransform(g.get(), nullptr, kScreenRows, 0, 0), 1);
  const int16_t xs[4] = {0, 100, 100, 0}, ys[4] = {0, 0, 49, 49};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(g->screenX[i], xs[i]) << i;
    EXPECT_EQ(g->screenY[i], ys[i]) << i;
  }
  for (int y = 0; y < 50; ++y) {
    EXPECT_EQ(g->edges[y].xMin, 0) << y;
    EXPECT_EQ(g->spanLength[y], 100) << y;
    EXPECT_EQ(g->spanDu[y], 0x10000) << y;
    EXPECT_EQ(g->spanDv[y], 0) << y;
    EXPECT_EQ(g->spanV[y], y << 16) << y;
  }
  EXPECT_EQ(g->spanLength[50], 0);

  // Odd height: the bottom vertex row is -(h >> 1).
  auto odd = Quad(10, 7);
  EXPECT_EQ(odd->vertices[3][1], -3);
}

TEST(GeometryTest, ScaledQuadStepsThroughTheSource) {
  auto g = Quad(100, 50);
  g->scaleX = g->scaleY = 2000;
  UpdateSpriteTransform(g.get(), nullptr, kScreenRows, 100, 100);
  // Corners at origin +- 2 x half size: x 50..250.
  EXPECT_EQ(g->screenX[0], 50);
  EXPECT_EQ(g->screenX[1], 250);
  const int y = 100;
  EXPECT_EQ(g->spanLength[y], 200);
  EXPECT_EQ(g->spanDu[y], (99 << 16) / 200);
}

TEST(GeometryTest, EdgeOnAndOffscreenPolygonsDrawNothing) {
  auto g = Quad(100, 50);
  g->rotX = 90;
  UpdateSpriteTransform(g.get(), nullptr, kScreenRows, 200, 200);
  EXPECT_TRUE(TableEmpty(*g));

  g = Quad(100, 50);
  UpdateSpriteTransform(g.get(), nullptr, kScreenRows, 0, -1000);
  EXPECT_TRUE(TableEmpty(*g));
  UpdateSpriteTransform(g.get(), nullptr, kScreenRows, 0, 700);
  EXPECT_TRUE(TableEmpty(*g));

  // Rows from the row limit on are never written.
  UpdateSpriteTransform(g.get(), nullptr, 10, 0, 0);
  EXPECT_EQ(g->spanLength[9], 100);
  EXPECT_EQ(g->spanLength[10], 0);
  EXPECT_EQ(g->edges[10].xMin, 0x7FFF);
}

TEST(GeometryTest, ProjectionOutOfRangeOrThroughZeroDepthDrawsNothing) {
  auto g = Quad(100, 50);
  UpdateSpriteTransform(g.get(), nullptr, kScreenRows, 0, 0);
  g->scaleX = 1000000;  // corners far beyond 16 bits
  EXPECT_EQ(UpdateSpriteTransform(g.get(), nullptr, kScreenRows, 0, 0), 0);
  EXPECT_TRUE(TableEmpty(*g));

  // Under a camera with the default depth the flat quad lies in the eye plane.
  g = Quad(100, 50);
  const CameraView camera{512, 288, 1000, 0, 0, 0};
  EXPECT_EQ(UpdateSpriteTransform(g.get(), &camera, kScreenRows, 0, 0), 0);
  EXPECT_TRUE(TableEmpty(*g));

  // At the focal distance the camera shows the quad as it is; twice as far it
  // is halved about the screen centre (512, 288).
  const CameraView origin{0, 0, 1000, 0, 0, 0};
  g->posZ = 0.0;
  EXPECT_EQ(UpdateSpriteTransform(g.get(), &origin, kScreenRows, 462, 263), 1);
  EXPECT_EQ(g->screenX[0], 462);
  EXPECT_EQ(g->screenY[0], 263);
  EXPECT_EQ(g->screenX[1], 562);
  g->posZ = -1000.0;
  EXPECT_EQ(UpdateSpriteTransform(g.get(), &origin, kScreenRows, 462, 263), 1);
  EXPECT_EQ(g->screenX[0], 487);
  EXPECT_EQ(g->screenY[0], 275);
  EXPECT_EQ(g->screenX[1], 537);
}

TEST(GeometryTest, QuarterTurnAboutZTurnsTheImageClockwiseOnScreen) {
  auto g = Quad(100, 50);
  g->rotZ = 90;
  UpdateSpriteTransform(g.get(), nullptr, kScreenRows, 0, 0);
  // Around the origin (50, 25): top-left goes to the top right, top-right to the bottom right.
  const int xs[4] = {75, 75, 26, 26}, ys[4] = {-25, 75, 75, -25};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(g->screenX[i], xs[i], 1) << i;
    EXPECT_NEAR(g->screenY[i], ys[i], 1) << i;
  }
  // Row 0 runs across the turned image: a full row of x 26..75 stepping down the source (dv > 0).
  EXPECT_GT(g->spanLength[10], 40);
  EXPECT_EQ(g->spanDu[10], 0);
  EXPECT_LT(g->spanDv[10], 0);
}

// A rebuild empties only the rows its last build wrote: after any sequence of
// moves the table equals one built fresh at the last place.
TEST(GeometryTest, RebuildAfterAMoveEqualsAFreshBuild) {
  struct Place {
    int x, y, rotZ, scale, rowLimit;
  };
  const Place places[] = {{0, 0, 0, 1000, kScreenRows},    {300, 400, 0, 1000, kScreenRows},
                          {10, -30, 0, 1000, kScreenRows}, {500, 560, 30, 1500, kScreenRows},
                          {200, 100, 75, 700, 120},       {0, 20, 0, 1000, kScreenRows}};
  auto moved = Quad(100, 50);
  for (const Place& p : places) {
    moved->rotZ = p.rotZ, moved->scaleX = moved->scaleY = p.scale;
    UpdateSpriteTransform(moved.get(), nullptr, p.rowLimit, p.x, p.y);
    auto fresh = Quad(100, 50);
    fresh->rotZ = p.rotZ, fresh->scaleX = fresh->scaleY = p.scale;
    UpdateSpriteTransform(fresh.get(), nullptr, p.rowLimit, p.x, p.y);
    for (int y = 0; y < kScreenRows; ++y) {
      const EdgeEntry &a = moved->edges[y], &b = fresh->edges[y];
      ASSERT_TRUE(a.xMin == b.xMin && a.xMax == b.xMax && a.uMin == b.uMin && a.vMin == b.vMin &&
                  a.uMax == b.uMax && a.vMax == b.vMax && moved->spanLength[y] == fresh->spanLength[y] &&
                  moved->spanU[y] == fresh->spanU[y] && moved->spanV[y] == fresh->spanV[y] &&
                  moved->spanDu[y] == fresh->spanDu[y] && moved->spanDv[y] == fresh->spanDv[y])
          << "place (" << p.x << ", " << p.y << ") row " << y;
    }
  }
}

TEST(GeometryTest, SetOriginWords) {
  struct Case {
    const char *x, *y;
    double originX, originY, left, right, top, bottom;
  };
  const Case cases[] = {
      {"center", "middle", 5, 5, -5, 5, 5, -5},
      {"CENTERED", "Middle of", 5, 5, -5, 5, 5, -5},
      {"left", "top", 0, 0, 0, 10, 0, -10},
      {"right", "bottom", 10, 10, -10, 0, 10, 0},
      {"3", "7px", 3, 7, -3, 7, 7, -3},
  };
  for (const Case& c : cases) {
    auto g = Quad(10, 10);
    ASSERT_EQ(SetOrigin(c.x, g.get(), 10, 10, c.y), 1);
    EXPECT_EQ(g->originX, c.originX) << c.x;
    EXPECT_EQ(g->originY, c.originY) << c.y;
    EXPECT_EQ(g->vertices[0][0], c.left) << c.x;
    EXPECT_EQ(g->vertices[3][0], c.left) << c.x;
    EXPECT_EQ(g->vertices[1][0], c.right) << c.x;
    EXPECT_EQ(g->vertices[0][1], c.top) << c.y;
    EXPECT_EQ(g->vertices[2][1], c.bottom) << c.y;
  }
  // Numbers outside the image leave the origin; over-long words are refused.
  auto g = Quad(10, 10);
  EXPECT_EQ(SetOrigin("-1", g.get(), 10, 10, "11"), 1);
  EXPECT_EQ(g->originX, 5);
  EXPECT_EQ(g->originY, 5);
  EXPECT_EQ(SetOrigin("leftleftleftleft", g.get(), 20, 20, "top"), 0);
  EXPECT_EQ(g->sourceWidth, 10);
  EXPECT_EQ(g->originY, 5);
}

TEST(GeometryTest, ScanEdgeFillsRowsTopDownAndSnapsUnitSteps) {
  EdgeEntry edges[kScreenRows];
  ClearEdgeTable(edges, kScreenRows);
  // Drawn bottom to top: ordered top first; the bottom row is not reached.
  ScanEdge(edges, 10, 20, 0, 5, 0, 10, 0, 0, kScreenRows);
  EXPECT_EQ(edges[10].xMin, 0);
  EXPECT_EQ(edges[15].xMin, 5);
  EXPECT_EQ(edges[15].vMin, 0x28000);  // five rows of (5 << 16) / 10
  EXPECT_EQ(edges[20].xMin, 0x7FFF);
  // A vertical texture walk with one row of slack steps exactly one texel per row.
  ClearEdgeTable(edges, kScreenRows);
  ScanEdge(edges, 0, 0, 0, 0, 0, 10, 0, 9, kScreenRows);
  EXPECT_EQ(edges[9].vMin, 9 << 16);
  // Wide edges do not overflow 32 bits.
  ClearEdgeTable(edges, kScreenRows);
  ScanEdge(edges, -32768, 0, 0, 0, 32767, 2, 0, 0, kScreenRows);
  EXPECT_EQ(edges[1].xMin, -1);
}

TEST(GeometryTest, TrigTablesHoldSineAndCosine) {
  EXPECT_EQ(InitTrigTables(), 1);
  EXPECT_DOUBLE_EQ(SineTable()[512], 1.0);
  EXPECT_DOUBLE_EQ(CosineTable()[1024], -1.0);
}

TEST(MatrixTest, RowVectorQuaternionRotationAndInverse) {
  const float pi = 3.14159265f;
  // A quarter turn about z carries the x axis onto the y axis.
  Matrix4f r = MatrixRotationQuaternion(QuaternionRotationAxis(0, 0, 1, pi / 2));
  float p[3] = {1, 0, 0}, out[4];
  TransformPoint(r, p, out);
  EXPECT_NEAR(out[0], 0, 1e-6);
  EXPECT_NEAR(out[1], 1, 1e-6);
  // x then z: first about x (y -> z), then about z (z stays): y ends on z.
  Quaternion q = QuaternionMultiply(QuaternionRotationAxis(1, 0, 0, pi / 2), QuaternionRotationAxis(0, 0, 1, pi / 2));
  float y[3] = {0, 1, 0};
  TransformPoint(MatrixRotationQuaternion(q), y, out);
  EXPECT_NEAR(out[0], 0, 1e-6);
  EXPECT_NEAR(out[1], 0, 1e-6);
  EXPECT_NEAR(out[2], 1, 1e-6);

  // Translation applies after scaling when multiplied on the right.
  Matrix4f m = MatrixMultiply(MatrixScaling(2, 2, 2), MatrixTranslation(1, 2, 3));
  float one[3] = {1, 1, 1};
  TransformPoint(m, one, out);
  EXPECT_FLOAT_EQ(out[0], 3);
  EXPECT_FLOAT_EQ(out[2], 5);
  Matrix4f inverse;
  ASSERT_TRUE(MatrixInverse(m, &inverse));
  Matrix4f product = MatrixMultiply(m, inverse);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(product.m[i][j], i == j ? 1 : 0, 1e-6);
  Matrix4f singular = MatrixScaling(1, 0, 1);
  EXPECT_FALSE(MatrixInverse(singular, &inverse));

  // Right-handed perspective: the near plane (z = -zn) maps to depth 0, the far one to 1.
  Matrix4f proj = MatrixPerspectiveFovRH(pi / 2, 1, 1, 100);
  float nearPoint[3] = {0, 0, -1}, farPoint[3] = {0, 0, -100};
  TransformPoint(proj, nearPoint, out);
  EXPECT_NEAR(out[2] / out[3], 0, 1e-6);
  TransformPoint(proj, farPoint, out);
  EXPECT_NEAR(out[2] / out[3], 1, 1e-5);
}

TEST(MatrixTest, CubeTransformBuildsWorldFromScaleTranslationAndRotation) {
  CubeTransform cube{};
  cube.fov = 60;
  cube.x = 10, cube.y = 20, cube.z = 30;
  cube.scaleX = cube.scaleY = cube.scaleZ = 2000;
  Update3DTransform(&cube);
  EXPECT_EQ(cube.valid, 1);
  // world = T x S without rotation: the translation is scaled too.
  EXPECT_FLOAT_EQ(cube.world.m[3][0], 20);
  EXPECT_FLOAT_EQ(cube.world.m[3][2], 60);
  EXPECT_FLOAT_EQ(cube.world.m[0][0], 2);
  Matrix4f check = MatrixMultiply(cube.world, cube.inverseWorld);
  EXPECT_NEAR(check.m[3][0], 0, 1e-4);
  EXPECT_NEAR(check.m[1][1], 1, 1e-5);
  EXPECT_NEAR(cube.projection.m[1][1], 1.0f / std::tan(30 * 0.017453292f), 1e-5);

  cube.angleZ = 90;
  Update3DTransform(&cube);
  EXPECT_EQ(cube.appliedZ, 90);
  float p[3] = {1, 0, 0}, out[4];
  TransformPoint(cube.rotation, p, out);
  EXPECT_NEAR(out[1], 1, 1e-6);
}

}  // namespace
}  // namespace orv
