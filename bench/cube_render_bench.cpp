// A cube node's two costs, each set against pixman on the same buffers:
//   CubeRender      - one render of a cube with six 256x256 faces turned 30
//                     degrees about x and y into its 1024x576 picture, against
//                     pixman drawing the same visible faces as projective
//                     transforms with bilinear filtering (each face its
//                     homography from the picture to the face image, clipped
//                     to the face's outline and drawn over the face's own
//                     box only, after clearing the picture as ours does);
//   CubePictureDraw - the per-frame draw of that opaque picture onto the
//                     screen by the node's sprite, against pixman's SRC.
// Both sides are timed alternately (thread CPU time, one core); vs_pixman is
// pixman's time over ours (above 1: we are faster).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "compositor/blend_types.h"
#include "compositor/cube_raster.h"
#include "compositor/cube_transform.h"
#include "compositor/image.h"
#include "compositor/image_object.h"
#include "compositor/sprite_geometry.h"
#include "pair_timer.h"

namespace orv {
namespace {

constexpr int kFace = 256;

// The homography that maps the unit square's corners (0,0) (1,0) (1,1) (0,1)
// onto q (screen points), as a 3x3 matrix for column vectors.
void SquareToQuad(const double q[4][2], double h[3][3]) {
  const double x0 = q[0][0], y0 = q[0][1], x1 = q[1][0], y1 = q[1][1];
  const double x2 = q[2][0], y2 = q[2][1], x3 = q[3][0], y3 = q[3][1];
  const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
  const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
  const double det = dx1 * dy2 - dx2 * dy1;
  const double g = (sx * dy2 - dx2 * sy) / det, k = (dx1 * sy - sx * dy1) / det;
  h[0][0] = x1 - x0 + g * x1, h[0][1] = x3 - x0 + k * x3, h[0][2] = x0;
  h[1][0] = y1 - y0 + g * y1, h[1][1] = y3 - y0 + k * y3, h[1][2] = y0;
  h[2][0] = g, h[2][1] = k, h[2][2] = 1;
}

void Invert3(const double m[3][3], double out[3][3]) {
  const double a = m[0][0], b = m[0][1], c = m[0][2], d = m[1][0], e = m[1][1], f = m[1][2];
  const double g = m[2][0], h = m[2][1], i = m[2][2];
  const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  out[0][0] = (e * i - f * h) / det, out[0][1] = (c * h - b * i) / det, out[0][2] = (b * f - c * e) / det;
  out[1][0] = (f * g - d * i) / det, out[1][1] = (a * i - c * g) / det, out[1][2] = (c * d - a * f) / det;
  out[2][0] = (d * h - e * g) / det, out[2][1] = (b * g - a * h) / det, out[2][2] = (a * e - b * d) / det;
}

// Six faces of random opaque texels, turned 30 degrees about x and y, at a
// field of view of 60 degrees.
struct TurnedCube {
  explicit TurnedCube(unsigned seed) {
    std::mt19937 rng(seed);
    int32_t sizes[6];
    for (int f = 0; f < 6; ++f) {
      pixels[f].resize(kFace * kFace);
      for (uint32_t& p : pixels[f]) p = rng() | 0xFF000000u;
      faces[f] = {pixels[f].data(), kFace};
      sizes[f] = kFace;
    }
    MakeCubeVertices(sizes, vertices);
    CubeTransform cube{};
    cube.fov = 60;
    cube.angleX = cube.angleY = 30;
    cube.scaleX = cube.scaleY = cube.scaleZ = 1000;
    Update3DTransform(&cube);
    Matrix4f projection;
    CubeProjection(60, &projection);
    transform = MatrixMultiply(MatrixMultiply(cube.world, CubeViewMatrix()), projection);
  }
  std::vector<uint32_t> pixels[6];
  CubeFaceImage faces[6];
  CubeVertex vertices[24];
  Matrix4f transform;
};

// Times both sides alternately and reports ours, pixman's and their ratio.
template <typename Ours, typename Theirs>
void TimeAgainstPixman(benchmark::State& state, Ours& ours, Theirs& theirs) {
  bench::PairTimes t;
  for (auto _ : state) {
    t = bench::TimeAlternately(ours, &theirs, bench::Clock::ThreadCpu);
    state.SetIterationTime(t.ours);
  }
  state.counters["ms"] = t.ours * 1e3;
  state.counters["pixman_ms"] = t.theirs * 1e3;
  state.counters["vs_pixman"] = t.theirs / t.ours;
}

void CubeRender(benchmark::State& state) {
  TurnedCube c(5);
  const CubeVertex* vertices = c.vertices;
  const Matrix4f& transform = c.transform;
  std::vector<uint32_t> picture(size_t(kCubePictureWidth) * kCubePictureHeight);
  std::vector<uint32_t> theirsPicture(picture.size());

  // pixman: the faces turned towards the eye, each a homography from the
  // picture into its image, drawn through a mask of its outline.
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kCubePictureWidth, kCubePictureHeight,
                                                 theirsPicture.data(), kCubePictureWidth * 4);
  struct PixmanFace {
    pixman_image_t* src;
    pixman_image_t* mask;
    int x0, y0, w, h;  // the face's box on the picture
  };
  std::vector<PixmanFace> drawn;
  for (int f = 0; f < 6; ++f) {
    double q[4][2];
    const int order[4] = {0, 3, 2, 1};  // top-left, top-right, bottom-right, bottom-left
    for (int c = 0; c < 4; ++c) {
      const CubeVertex& v = vertices[f * 4 + order[c]];
      const float in[3] = {v.x, v.y, v.z};
      float out[4];
      TransformPoint(transform, in, out);
      q[c][0] = (out[0] / out[3] + 1) * 512;
      q[c][1] = (1 - out[1] / out[3]) * 288;
    }
    const double area = (q[1][0] - q[0][0]) * (q[3][1] - q[0][1]) - (q[3][0] - q[0][0]) * (q[1][1] - q[0][1]);
    if (area <= 0) continue;  // turned away
    double h[3][3], inv[3][3];
    SquareToQuad(q, h);
    Invert3(h, inv);
    pixman_transform_t t;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) t.matrix[i][j] = pixman_double_to_fixed(inv[i][j] * (i < 2 ? kFace : 1));
    PixmanFace pf{};
    pf.src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kFace, kFace, c.pixels[f].data(), kFace * 4);
    pixman_image_set_transform(pf.src, &t);
    pixman_image_set_filter(pf.src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(pf.src, PIXMAN_REPEAT_PAD);
    double minX = q[0][0], maxX = q[0][0], minY = q[0][1], maxY = q[0][1];
    for (int c = 1; c < 4; ++c) {
      minX = std::min(minX, q[c][0]), maxX = std::max(maxX, q[c][0]);
      minY = std::min(minY, q[c][1]), maxY = std::max(maxY, q[c][1]);
    }
    pf.x0 = std::clamp(static_cast<int>(std::floor(minX)), 0, kCubePictureWidth);
    pf.y0 = std::clamp(static_cast<int>(std::floor(minY)), 0, kCubePictureHeight);
    pf.w = std::clamp(static_cast<int>(std::ceil(maxX)), 0, kCubePictureWidth) - pf.x0;
    pf.h = std::clamp(static_cast<int>(std::ceil(maxY)), 0, kCubePictureHeight) - pf.y0;
    if (pf.w <= 0 || pf.h <= 0) {
      pixman_image_unref(pf.src);
      continue;
    }
    pf.mask = pixman_image_create_bits(PIXMAN_a8, pf.w, pf.h, nullptr, 0);
    pixman_triangle_t tris[2];
    const auto point = [&](int c) {
      return pixman_point_fixed_t{pixman_double_to_fixed(q[c][0] - pf.x0), pixman_double_to_fixed(q[c][1] - pf.y0)};
    };
    tris[0] = {point(0), point(1), point(2)};
    tris[1] = {point(0), point(2), point(3)};
    pixman_add_triangles(pf.mask, 0, 0, 2, tris);
    drawn.push_back(pf);
  }
  pixman_color_t black{0, 0, 0, 0xFFFF};
  pixman_image_t* clear = pixman_image_create_solid_fill(&black);

  auto ours = [&] {
    RenderCube(vertices, c.faces, &transform, picture.data());
    benchmark::ClobberMemory();
  };
  auto theirs = [&] {
    pixman_image_composite32(PIXMAN_OP_SRC, clear, nullptr, dst, 0, 0, 0, 0, 0, 0, kCubePictureWidth,
                             kCubePictureHeight);
    for (const PixmanFace& pf : drawn)
      pixman_image_composite32(PIXMAN_OP_OVER, pf.src, pf.mask, dst, pf.x0, pf.y0, 0, 0, pf.x0, pf.y0, pf.w, pf.h);
    benchmark::ClobberMemory();
  };
  TimeAgainstPixman(state, ours, theirs);
  state.counters["faces_drawn"] = static_cast<double>(drawn.size());
  for (PixmanFace& pf : drawn) {
    pixman_image_unref(pf.src);
    pixman_image_unref(pf.mask);
  }
  pixman_image_unref(clear);
  pixman_image_unref(dst);
}
BENCHMARK(CubeRender)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void CubePictureDraw(benchmark::State& state) {
  // The picture as a cube node holds it, with a cube rendered into it.
  ImageObject* object = CreateImageObject(kCubePictureWidth, kCubePictureHeight, 0, 255);
  const TurnedCube c(7);
  RenderCube(c.vertices, c.faces, &c.transform, object->image->rowTable[0]);

  std::vector<uint32_t> frame(size_t(kCubePictureWidth) * kCubePictureHeight);
  std::vector<uint32_t> theirsFrame(frame.size());
  const ClipBox clip{0, 0, kCubePictureWidth * 4, kCubePictureHeight};
  object->clip = &clip;
  object->destination = frame.data();
  UpdateSpriteTransform(object->geometry, nullptr, kCubePictureHeight, 0, 0);
  const BlendStrip strip{0, 0, kCubePictureWidth, kCubePictureHeight - 1};
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, kCubePictureWidth, kCubePictureHeight,
                                                 object->image->pixels, object->image->stride * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kCubePictureWidth, kCubePictureHeight,
                                                 theirsFrame.data(), kCubePictureWidth * 4);
  auto ours = [&] {
    object->kernelOpaque(object, nullptr, &strip);
    benchmark::ClobberMemory();
  };
  auto theirs = [&] {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kCubePictureWidth,
                             kCubePictureHeight);
    benchmark::ClobberMemory();
  };
  TimeAgainstPixman(state, ours, theirs);
  state.counters["same_pixels"] = frame == theirsFrame ? 1 : 0;
  pixman_image_unref(src);
  pixman_image_unref(dst);
  FreeImageObject(&object);
}
BENCHMARK(CubePictureDraw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace orv
