// The cube renderer against a double-precision model of its view: which face
// the eye sees, where texels land, ramps of a magnified face, shared edges
// and degenerate views.
#include "compositor/cube_raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "compositor/blend_kernels.h"
#include "compositor/cube_transform.h"

namespace orv {
namespace {

// Each colour channel within tolerance.
bool Near(uint32_t a, uint32_t b, int tolerance) {
  // All four bytes are compared, alpha included, so a transparent pixel never passes for an opaque
  // one. The casts to int keep the difference signed: 0x10 against 0x13 gives -3, which a
  // tolerance of 3 accepts.
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance) return false;
  return true;
}

// The six colours are opaque, distinct and none of them black, so one pixel tells which face was
// drawn, or that none was. Index 0 is the face the tests call face 1.
constexpr uint32_t kFaceColours[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};

// Texels are stored row by row, and `colour` is called in that order, so a generator with state,
// such as the random one below, fills a face the same way on each run.
std::vector<uint32_t> MakeFace(int size, const std::function<uint32_t(int, int)>& colour) {
  std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) pixels[static_cast<size_t>(y) * size + x] = colour(x, y);
  return pixels;
}

// `SetFace` supplies the textures, `Render` draws them and keeps the matrix and angle it used, and
// `Project` and `NormalZ` then predict from those where things should appear. The model therefore
// describes the latest `Render` only.
class CubeRasterTest : public ::testing::Test {
 protected:
  // `coverage_` takes its size from `picture_`, which works because `picture_` is declared first
  // and so is constructed first.
  CubeRasterTest() : picture_(size_t(kCubePictureWidth) * kCubePictureHeight), coverage_(picture_.size()) {
    for (int f = 0; f < 6; ++f) SetFace(f, 4, [f](int, int) { return kFaceColours[f]; });
  }
  void SetFace(int f, int size, const std::function<uint32_t(int, int)>& colour) {
    // The vector's buffer may be replaced here, so the pointer in `faces_` must be taken
    // afterwards, as the next line does.
    pixels_[f] = MakeFace(size, colour);
    faces_[f] = {pixels_[f].data(), size};
  }
  // Renders the cube turned by the angles (degrees) and moved by x, z.
  void Render(double angleX, double angleY, int32_t fov = 60, int32_t z = 0, int32_t x = 0) {
    CubeTransform cube{};
    cube.fov = static_cast<uint32_t>(fov);
    cube.x = x;
    cube.z = z;
    cube.angleX = angleX;
    cube.angleY = angleY;
    // Scales are in thousandths: 1000 leaves the cube at its own size.
    cube.scaleX = cube.scaleY = cube.scaleZ = 1000;
    Update3DTransform(&cube);
    // The model reads the same world matrix as the renderer, so these tests check projection and
    // drawing, not how the angles become a matrix.
    world_ = cube.world;
    fov_ = fov;
    int32_t sizes[6];
    for (int f = 0; f < 6; ++f) sizes[f] = faces_[f].size;
    CubeVertex vertices[24];
    MakeCubeVertices(sizes, vertices);
    Matrix4f projection;
    const bool drawn = CubeProjection(fov, &projection);
    // Points are row vectors, so the matrices apply from left to right: world, view, projection.
    // Swapping the factors would move the cube about the wrong origin.
    const Matrix4f transform = MatrixMultiply(MatrixMultiply(cube.world, CubeViewMatrix()), projection);
    // Coverage is cleared for each view. The shared-edge test renders three views with one
    // fixture, and marks left from one would spoil the counts of the next.
    std::fill(coverage_.begin(), coverage_.end(), 0);
    // A field of view that `CubeProjection` refuses is passed on as a null transform. The picture
    // is still expected to come out opaque black, as the cases with fov 0, 180 and 1000 check.
    RenderCube(vertices, faces_, drawn ? &transform : nullptr, picture_.data(), coverage_.data());
  }
  uint32_t At(int x, int y) const {
    // Outside the picture the result is 0, whose alpha of 0 no rendered pixel has. A point
    // projected off the screen thus fails its comparison instead of reading beyond the vector.
    if (x < 0 || y < 0 || x >= kCubePictureWidth || y >= kCubePictureHeight) return 0;
    return picture_[size_t(y) * kCubePictureWidth + x];
  }
  // The pixel where the model puts the point of face 1 at (s, t) of its side
  // (0..1 from its top-left corner).
  uint32_t AtFacePoint(double s, double t) const {
    // Face 1 is the side at z = -500 of a cube 1000 wide, so s = 0.005 lies at x = -495.
    const double p[3] = {-500 + 1000 * s, -500 + 1000 * t, -500};
    double sx, sy;
    Project(p, &sx, &sy);
    // `floor` and not a plain cast: a cast turns -0.5 into 0 and would read column 0, while
    // `floor` gives -1, which `At` rejects.
    return At(int(std::floor(sx)), int(std::floor(sy)));
  }
  // There is no bounds check here, unlike in `At`; x and y must lie inside the picture.
  uint8_t Covered(int x, int y) const { return coverage_[size_t(y) * kCubePictureWidth + x]; }

  // The model: a world point to the screen, in doubles.
  void Project(const double p[3], double* sx, double* sy) const {
    double w[3];
    for (int j = 0; j < 3; ++j)
      w[j] = p[0] * world_.m[0][j] + p[1] * world_.m[1][j] + p[2] * world_.m[2][j] + world_.m[3][j];
    const double depth = w[2] + kCubeEyeDistance;  // the eye's distance along z
    // `fov_` is the full vertical angle in degrees, so pi / 360 gives half of it in radians. For
    // 60 degrees ys is 1.732 and xs 0.974. Multiplied by 288 and 512 both come to about 499, so a
    // world unit covers as many pixels across as down.
    const double ys = 1.0 / std::tan(fov_ * M_PI / 360.0), xs = ys / (1024.0 / 576.0);
    *sx = (xs * w[0] / depth + 1.0) * 512.0;
    *sy = (ys * w[1] / depth + 1.0) * 288.0;
  }
  // The z of a face's outward normal after the world's rotation.
  double NormalZ(const double n[3]) const {
    // A normal is a direction, so the translation row is left out. The eye looks along +z: the
    // more negative the result, the more the face is turned towards it.
    return n[0] * world_.m[0][2] + n[1] * world_.m[1][2] + n[2] * world_.m[2][2];
  }

  std::vector<uint32_t> picture_;
  std::vector<uint8_t> coverage_;
  // Owns the texels that `faces_` only points at.
  std::vector<uint32_t> pixels_[6];
  CubeFaceImage faces_[6];
  Matrix4f world_{};
  int32_t fov_ = 60;
};

TEST_F(CubeRasterTest, TheEyeSeesTheFaceTurnedTowardsItAndBlackAroundTheCube) {
  Render(0, 0);
  EXPECT_EQ(At(512, 288), kFaceColours[0]) << "face 1 faces the eye";
  EXPECT_EQ(At(100, 288), 0xFF000000u);
  for (uint32_t p : picture_) ASSERT_EQ(p >> 24, 0xFFu) << "every pixel opaque";

  // The model names the face whose normal turned most towards the eye.
  const double normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
  // The turns bring each of the six faces to the front once. The expected face comes from the
  // normals, so the test does not fix which way a positive angle turns.
  const double turns[][2] = {{0, 180}, {0, 90}, {0, -90}, {90, 0}, {-90, 0}, {0, 0}};
  for (const auto& t : turns) {
    Render(t[0], t[1]);
    int facing = 0;
    for (int f = 1; f < 6; ++f)
      if (NormalZ(normals[f]) < NormalZ(normals[facing])) facing = f;
    EXPECT_EQ(At(512, 288), kFaceColours[facing]) << t[0] << " " << t[1];
  }
  // The back face is also checked by its number, without help from the model.
  Render(0, 180);
  EXPECT_EQ(At(512, 288), kFaceColours[1]) << "face 2 is the back";
}

TEST_F(CubeRasterTest, AFourColourFaceStandsUpright) {
  const uint32_t quad[4] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};  // TL, TR, BL, BR
  SetFace(0, 2, [&](int x, int y) { return quad[y * 2 + x]; });
  Render(0, 0);
  // Magnified, each texel's own colour stands at its corner of the face.
  EXPECT_TRUE(Near(AtFacePoint(0.005, 0.005), quad[0], 3)) << std::hex << AtFacePoint(0.005, 0.005);
  // From left to right the colours differ by 48 levels and from top to bottom by 96, so 0.005 away
  // from a corner the blend has moved by less than one level. The tolerance of 3 leaves room for
  // the pixel grid and rounding.
  EXPECT_TRUE(Near(AtFacePoint(0.995, 0.005), quad[1], 3)) << std::hex << AtFacePoint(0.995, 0.005);
  EXPECT_TRUE(Near(AtFacePoint(0.005, 0.995), quad[2], 3)) << std::hex << AtFacePoint(0.005, 0.995);
  EXPECT_TRUE(Near(AtFacePoint(0.995, 0.995), quad[3], 3)) << std::hex << AtFacePoint(0.995, 0.995);
  // The 2 rounds the mean to the nearest level. For red, 16 + 64 + 112 + 160 + 2 = 354, and 354 /
  // 4 = 88.
  EXPECT_EQ(At(512, 288), 0xFF000000u | ((0x10 + 0x40 + 0x70 + 0xA0 + 2) / 4) << 16 |
                               ((0x20 + 0x50 + 0x80 + 0xB0 + 2) / 4) << 8 | ((0x30 + 0x60 + 0x90 + 0xC0 + 2) / 4))
      << "the centre mixes all four";
}

TEST_F(CubeRasterTest, CheckerCellsOfATurnedFaceLandWhereTheModelPutsThem) {
  SetFace(0, 8, [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFFFu : 0xFF202020u; });
  Render(0, 60);
  // The face's edges map to the centres of the outer texels, not to the texture's border. For 8
  // texels those centres are at 0.0625 and 0.9375, so the inner cell i = 1 lands at s = 0.125 /
  // 0.875 = 1/7.
  const double lo = 0.5 / 8, hi = 1 - 0.5 / 8;
  // The outer cells' centres lie on the face's edges: the inner ones are checked.
  for (int j = 1; j < 7; ++j) {
    for (int i = 1; i < 7; ++i) {
      // The texel centre's place on the face (-500..500), then on the screen.
      const double s = ((i + 0.5) / 8 - lo) / (hi - lo), t = ((j + 0.5) / 8 - lo) / (hi - lo);
      const double p[3] = {-500 + 1000 * s, -500 + 1000 * t, -500};
      double sx, sy;
      Project(p, &sx, &sy);
      const uint32_t want = (i + j) % 2 ? 0xFFFFFFFFu : 0xFF202020u;
      // The sample may fall a pixel beside the cell's centre and mix in a little of its
      // neighbours, so a near match anywhere in the 3 by 3 block counts.
      bool found = false;
      for (int dy = -1; dy <= 1 && !found; ++dy)
        for (int dx = -1; dx <= 1 && !found; ++dx) {
          const uint32_t got = At(int(std::floor(sx)) + dx, int(std::floor(sy)) + dy);
          found = Near(got, want, 40);  // the other colour is 223 levels away
        }
      EXPECT_TRUE(found) << "cell " << i << "," << j << " at " << sx << "," << sy;
    }
  }
}

TEST_F(CubeRasterTest, AMagnifiedTwoTexelFaceRampsBetweenItsTexelsEndToEnd) {
  // Both texels have blue 0x80, which blending leaves unchanged while red ramps from 0 to 255.
  // Blue therefore marks the face against the black background, whose blue is 0.
  SetFace(0, 2, [](int x, int) { return x ? 0xFFFF0080u : 0xFF000080u; });
  Render(0, 0);
  int first = -1, last = -1;
  for (int x = 0; x < 1024; ++x)
    if ((At(x, 288) & 0xFF) == 0x80) {
      if (first < 0) first = x;
      last = x;
    }
  // If no pixel matched, both ends are still -1 and the difference is 0, so the test stops here
  // before it reads the ends.
  ASSERT_GT(last - first, 400);
  EXPECT_EQ(At(first, 288) >> 16 & 0xFF, 0u) << "left end: the left texel";
  EXPECT_EQ(At(last, 288) >> 16 & 0xFF, 255u) << "right end: the right texel";
  for (int x = first + 1; x <= last; ++x) ASSERT_GE(At(x, 288) >> 16 & 0xFF, At(x - 1, 288) >> 16 & 0xFF) << x;
  EXPECT_NEAR(double(At((first + last) / 2, 288) >> 16 & 0xFF), 127.5, 2.0);
}

TEST_F(CubeRasterTest, FacesSharingAnEdgeCoverEachPixelOnce) {
  for (const double angle : {30.0, 45.0, -33.3}) {
    // Turning about both axes slants the shared edges, so they cross pixels at many different
    // positions.
    Render(angle / 2, angle);
    for (int y = 0; y < 576; ++y) {
      int first = -1, last = -1;
      for (int x = 0; x < 1024; ++x) {
        ASSERT_LE(Covered(x, y), 1) << x << "," << y << " angle " << angle;
        if (Covered(x, y)) {
          if (first < 0) first = x;
          last = x;
        }
      }
      // The outline of a cube is convex, so the covered pixels of a row must form one run; a hole
      // inside it is a crack between two faces. On an empty row both ends are -1 and the loop does
      // not run.
      for (int x = first + 1; x < last; ++x) ASSERT_EQ(Covered(x, y), 1) << "gap at " << x << "," << y;
    }
  }
}

TEST_F(CubeRasterTest, NearPlaneCrossingsAnEyeInsideAndOddFieldsOfViewDrawSafely) {
  struct Case {
    const char* name;
    int32_t fov, x, z;
    bool anyFace;
  } cases[] = {
      {"the left face crosses the near plane", 60, 600, -1000, true},
      {"eye inside: faces seen from inside are culled", 60, 0, -1400, false},
      {"cube behind the eye", 60, 0, -3000, false},
      {"fov 0", 0, 0, 0, false},
      {"fov 180", 180, 0, 0, false},
      {"fov 1000", 1000, 0, 0, false},
      {"fov 1", 1, 0, 0, true},
      {"fov 179", 179, 0, 0, true},
  };
  for (const Case& c : cases) {
    // The table lists x before z, but `Render` takes z first.
    Render(0, 0, c.fov, c.z, c.x);
    bool any = false;
    for (uint32_t p : picture_) {
      ASSERT_EQ(p >> 24, 0xFFu) << c.name;
      // Any pixel that is not opaque black counts as a face, which holds because no face colour is
      // black.
      any |= p != 0xFF000000u;
    }
    EXPECT_EQ(any, c.anyFace) << c.name;
  }
}

// The SIMD rows give the scalar rows' bytes: random faces of several sizes,
// turned, moved, zoomed and magnified, drawn once per kernel level.
TEST_F(CubeRasterTest, EveryKernelLevelDrawsTheScalarPicture) {
  std::mt19937 rng(3);
  // Sizes of one texel, powers of two and odd numbers are mixed, and the random texels vary in
  // alpha as well as in colour.
  const int sizes[6] = {256, 2, 7, 64, 1, 33};
  for (int f = 0; f < 6; ++f) SetFace(f, sizes[f], [&](int, int) { return uint32_t(rng()); });
  int32_t faceSizes[6];
  for (int f = 0; f < 6; ++f) faceSizes[f] = faces_[f].size;
  CubeVertex vertices[24];
  // The vertices depend on the face sizes alone, so one set serves all the views.
  MakeCubeVertices(faceSizes, vertices);
  struct View {
    double ax, ay;
    int32_t fov, x, z;
  } views[] = {{0, 0, 60, 0, 0},     {30, 30, 60, 0, 0},    {-17.5, 141, 45, 100, 300}, {80, -10, 120, -300, -200},
               {5, 60, 10, 0, 0},    {45, 45, 170, 0, 0},   {0, 0, 60, 600, -1000},     {12, 200, 90, 0, 1500},
               {-60, 33, 25, 0, -900}, {90, 0, 60, 0, 0}};
  std::vector<uint32_t> reference(picture_.size());
  for (const View& view : views) {
    CubeTransform cube{};
    cube.fov = static_cast<uint32_t>(view.fov);
    cube.x = view.x;
    cube.z = view.z;
    cube.angleX = view.ax;
    cube.angleY = view.ay;
    cube.scaleX = cube.scaleY = cube.scaleZ = 1000;
    Update3DTransform(&cube);
    Matrix4f projection;
    ASSERT_TRUE(CubeProjection(view.fov, &projection));
    const Matrix4f transform = MatrixMultiply(MatrixMultiply(cube.world, CubeViewMatrix()), projection);
    // Scalar must come first: it fills `reference`, which the other levels are compared with in
    // the same view.
    for (BlendLevel level : {BlendLevel::Scalar, BlendLevel::Sse2, BlendLevel::Avx2}) {
      if (!SetBlendLevel(level)) continue;  // no AVX2 here
      std::vector<uint32_t>& out = level == BlendLevel::Scalar ? reference : picture_;
      RenderCube(vertices, faces_, &transform, out.data());
      if (level == BlendLevel::Scalar) continue;
      for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], reference[i]) << "level " << int(level) << " view " << view.ax << "," << view.ay << " at "
                                        << i % kCubePictureWidth << "," << i / kCubePictureWidth;
    }
  }
  // The level is set outside the fixture and would outlast it, so the best one is put back for
  // whatever runs next.
  SetBlendLevel(BestBlendLevel());
}

}  // namespace
}  // namespace orv
