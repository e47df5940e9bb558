#include "compositor/cube_raster.h"

#include "compositor/cube_rows.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// Outward normal, screen-right and screen-down directions of each face seen
// from outside (right x down = -normal for all six, so they wind alike).
struct FaceFrame {
  float n[3], r[3], d[3];
};
constexpr FaceFrame kFaces[6] = {
    {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},   // front
    {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},   // back
    {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},    // right
    {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  // left
    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},  // top
    {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},    // bottom
};

struct ClipVertex {
  double x, y, z, w, u, v;
};

struct ScreenVertex {
  double x, y, q, uq, vq;  // q = 1 / w
};

bool Less(const ClipVertex& a, const ClipVertex& b) {
  if (a.x != b.x) return a.x < b.x;
  if (a.y != b.y) return a.y < b.y;
  if (a.z != b.z) return a.z < b.z;
  return a.w < b.w;
}

// Sutherland-Hodgman against one plane (distance >= 0 is kept). The crossing
// point of an edge is computed from its endpoints in a fixed order, so two
// faces sharing the edge get the same point.
template <class Distance>
int ClipPolygon(const ClipVertex* in, int count, ClipVertex* out, Distance distance) {
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const ClipVertex& p = in[i];
    const ClipVertex& q = in[(i + 1) % count];
    const double dp = distance(p), dq = distance(q);
    if (dp >= 0) out[n++] = p;
    if ((dp >= 0) != (dq >= 0)) {
      const bool swap = Less(q, p);
      const ClipVertex& a = swap ? q : p;
      const ClipVertex& b = swap ? p : q;
      const double da = swap ? dq : dp, db = swap ? dp : dq;
      const double t = da / (da - db);
      out[n++] = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z),
                  a.w + t * (b.w - a.w), a.u + t * (b.u - a.u), a.v + t * (b.v - a.v)};
    }
  }
  return n;
}

// An edge function that is positive inside the face: the same expression for
// both faces of a shared edge, one the exact negative of the other.
struct Edge {
  double ax, ay, dx, dy, sign;
  bool includesZero;  // top-left rule: a pixel centre on the edge belongs here
  double At(double px, double py) const { return sign * (dy * (px - ax) - dx * (py - ay)); }
};

Edge MakeEdge(const ScreenVertex& p, const ScreenVertex& q) {
  const bool swap = q.x < p.x || (q.x == p.x && q.y < p.y);
  const ScreenVertex& a = swap ? q : p;
  const ScreenVertex& b = swap ? p : q;
  Edge e{a.x, a.y, b.x - a.x, b.y - a.y, swap ? -1.0 : 1.0, false};
  const double cx = e.sign * e.dy, cy = -e.sign * e.dx;  // inward normal
  e.includesZero = cx > 0 || (cx == 0 && cy > 0);
  return e;
}


bool Inside(const Edge& e, double px, double py) {
  const double f = e.At(px, py);
  return f > 0 || (f == 0 && e.includesZero);
}

// The pixels x0..x1 of the row whose centres lie inside every edge, as
// first..last; false when there are none. Along a row each edge's value only
// rises, only falls or stays (its rounding keeps that order), so each edge
// keeps a run of the row and the face the pixels common to all: found from
// each edge's crossing and settled by the same test a pixel would take.
bool RowSpan(const Edge* edges, int n, double py, int32_t x0, int32_t x1, int32_t* first, int32_t* last) {
  int32_t lo = x0, hi = x1;
  for (int i = 0; i < n && lo <= hi; ++i) {
    const Edge& e = edges[i];
    const double slope = e.sign * e.dy;
    const auto in = [&](int32_t x) { return Inside(e, x + 0.5, py); };
    if (slope == 0) {
      if (!in(lo)) return false;
      continue;
    }
    // Where the edge crosses the row, as a pixel index (clamped into lo..hi).
    double cross = e.ax + e.dx * (py - e.ay) / e.dy - 0.5;
    if (!(cross >= lo)) cross = lo;
    if (!(cross <= hi)) cross = hi;
    int32_t x = static_cast<int32_t>(cross);
    if (slope > 0) {  // inside from some pixel on: the first one
      while (x > lo && in(x - 1)) --x;
      while (x <= hi && !in(x)) ++x;
      lo = x;
    } else {  // inside up to some pixel: the last one
      while (x < hi && in(x + 1)) ++x;
      while (x >= lo && !in(x)) --x;
      hi = x;
    }
  }
  *first = lo, *last = hi;
  return lo <= hi;
}

void DrawFace(const CubeVertex* quad, const CubeFaceImage& face, const Matrix4f& m, uint32_t* target,
              uint8_t* coverage) {
  if (!face.pixels || face.size <= 0) return;
  ClipVertex a[12], b[12];
  for (int i = 0; i < 4; ++i) {
    const double p[3] = {quad[i].x, quad[i].y, quad[i].z};
    double o[4];
    for (int j = 0; j < 4; ++j) o[j] = p[0] * m.m[0][j] + p[1] * m.m[1][j] + p[2] * m.m[2][j] + m.m[3][j];
    a[i] = {o[0], o[1], o[2], o[3], quad[i].u, quad[i].v};
  }
  // Near (z >= 0, which keeps w at least the near distance) and far (z <= w).
  int n = ClipPolygon(a, 4, b, [](const ClipVertex& c) { return c.z; });
  n = ClipPolygon(b, n, a, [](const ClipVertex& c) { return c.w - c.z; });
  if (n < 3) return;
  ScreenVertex s[12];
  for (int i = 0; i < n; ++i) {
    if (!(a[i].w > 0)) return;
    const double q = 1.0 / a[i].w;
    s[i] = {(a[i].x * q + 1.0) * (kCubePictureWidth / 2.0), (1.0 - a[i].y * q) * (kCubePictureHeight / 2.0), q,
            a[i].u * q, a[i].v * q};
  }
  // Seen from outside the face winds counter-clockwise on the screen (y
  // down): a negative shoelace sum. Clockwise and edge-on faces are culled.
  double area = 0;
  for (int i = 0; i < n; ++i) area += s[i].x * s[(i + 1) % n].y - s[(i + 1) % n].x * s[i].y;
  if (!(area < 0)) return;

  Edge edges[12];
  double minX = s[0].x, maxX = s[0].x, minY = s[0].y, maxY = s[0].y;
  for (int i = 0; i < n; ++i) {
    edges[i] = MakeEdge(s[i], s[(i + 1) % n]);
    minX = std::min(minX, s[i].x), maxX = std::max(maxX, s[i].x);
    minY = std::min(minY, s[i].y), maxY = std::max(maxY, s[i].y);
  }
  // The attributes' planes from the largest triangle of the fan.
  int best = 1;
  double bestArea = 0;
  for (int i = 1; i + 1 < n; ++i) {
    const double t = std::abs((s[i].x - s[0].x) * (s[i + 1].y - s[0].y) - (s[i + 1].x - s[0].x) * (s[i].y - s[0].y));
    if (t > bestArea) bestArea = t, best = i;
  }
  const ScreenVertex &v0 = s[0], &v1 = s[best], &v2 = s[best + 1];
  const double e1x = v1.x - v0.x, e1y = v1.y - v0.y, e2x = v2.x - v0.x, e2y = v2.y - v0.y;
  const double det = e1x * e2y - e2x * e1y;
  if (det == 0) return;
  const auto plane = [&](double f0, double f1, double f2) {
    const double d1 = f1 - f0, d2 = f2 - f0;
    return CubePlane{f0, (d1 * e2y - d2 * e1y) / det, (d2 * e1x - d1 * e2x) / det, v0.x, v0.y};
  };
  const CubePlane q = plane(v0.q, v1.q, v2.q), uq = plane(v0.uq, v1.uq, v2.uq), vq = plane(v0.vq, v1.vq, v2.vq);

  // Pixel centres inside the picture and the face's bounds.
  const int32_t x0 = static_cast<int32_t>(std::clamp(std::floor(minX - 0.5), 0.0, double(kCubePictureWidth)));
  const int32_t x1 = static_cast<int32_t>(std::clamp(std::ceil(maxX - 0.5), -1.0, double(kCubePictureWidth - 1)));
  const int32_t y0 = static_cast<int32_t>(std::clamp(std::floor(minY - 0.5), 0.0, double(kCubePictureHeight)));
  const int32_t y1 = static_cast<int32_t>(std::clamp(std::ceil(maxY - 0.5), -1.0, double(kCubePictureHeight - 1)));
  const CubeRowFn drawRow = coverage ? CubeRowScalar : CubeRowFor(CurrentBlendLevel());
  for (int32_t y = y0; y <= y1; ++y) {
    const double py = y + 0.5;
    CubeRowArgs row{face.pixels, face.size, q, uq, vq, py, 0, 0, target + static_cast<size_t>(y) * kCubePictureWidth};
    if (!RowSpan(edges, n, py, x0, x1, &row.first, &row.last)) continue;
    drawRow(row);
    if (coverage)
      for (int32_t x = row.first; x <= row.last; ++x) {
        uint8_t& c = coverage[static_cast<size_t>(y) * kCubePictureWidth + static_cast<size_t>(x)];
        if (c < 255) ++c;
      }
  }
}

}  // namespace

uint32_t CubeSampleBilinear(const uint32_t* texels, int32_t size, double u, double v) {
  const double tx = u * size - 0.5, ty = v * size - 0.5;
  const double fx0 = std::floor(tx), fy0 = std::floor(ty);
  const double fx = std::clamp(tx - fx0, 0.0, 1.0), fy = std::clamp(ty - fy0, 0.0, 1.0);
  const auto index = [size](double i) {
    return static_cast<int32_t>(std::clamp(i, 0.0, static_cast<double>(size - 1)));
  };
  const int32_t x0 = index(fx0), x1 = index(fx0 + 1), y0 = index(fy0), y1 = index(fy0 + 1);
  const uint32_t* row0 = texels + static_cast<size_t>(y0) * size;
  const uint32_t* row1 = texels + static_cast<size_t>(y1) * size;
  const uint32_t c00 = row0[x0], c10 = row0[x1], c01 = row1[x0], c11 = row1[x1];
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const double top = (1 - fx) * (c00 >> shift & 0xFF) + fx * (c10 >> shift & 0xFF);
    const double bottom = (1 - fx) * (c01 >> shift & 0xFF) + fx * (c11 >> shift & 0xFF);
    const double value = (1 - fy) * top + fy * bottom;
    out |= static_cast<uint32_t>(std::clamp(value + 0.5, 0.0, 255.0)) << shift;
  }
  return out;
}

void CubeRowScalar(const CubeRowArgs& args) {
  for (int32_t x = args.first; x <= args.last; ++x) args.row[x] = CubePixel(args, x);
}

CubeRowFn CubeRowFor(BlendLevel level) {
  switch (level) {
    case BlendLevel::Avx512:  // no form of its own
    case BlendLevel::Avx2: return Avx2CubeRow;
    case BlendLevel::Sse2: return Sse2CubeRow;
    case BlendLevel::Scalar: break;
  }
  return CubeRowScalar;
}

void MakeCubeVertices(const int32_t faceSizes[6], CubeVertex out[24]) {
  // Corners in the order top-left, bottom-left, bottom-right, top-right.
  constexpr float kCorners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  for (int f = 0; f < 6; ++f) {
    const FaceFrame& face = kFaces[f];
    const float size = faceSizes[f] > 0 ? static_cast<float>(faceSizes[f]) : 1.0f;
    const float lo = 0.5f / size, hi = 1.0f - 0.5f / size;
    for (int c = 0; c < 4; ++c) {
      const float sr = kCorners[c][0], sd = kCorners[c][1];
      CubeVertex& v = out[f * 4 + c];
      v.x = kCubeHalfSize * (face.n[0] + sr * face.r[0] + sd * face.d[0]);
      v.y = kCubeHalfSize * (face.n[1] + sr * face.r[1] + sd * face.d[1]);
      v.z = kCubeHalfSize * (face.n[2] + sr * face.r[2] + sd * face.d[2]);
      v.u = sr < 0 ? lo : hi;
      v.v = sd < 0 ? lo : hi;
    }
  }
}

Matrix4f CubeViewMatrix() {
  // Half a turn about x (y down, z away from the eye become the view's y up
  // and z towards the eye), then the eye's distance.
  Matrix4f view = MatrixIdentity();
  view.m[1][1] = -1.0f;
  view.m[2][2] = -1.0f;
  view.m[3][2] = -kCubeEyeDistance;
  return view;
}

bool CubeProjection(int32_t fovDegrees, Matrix4f* out) {
  if (fovDegrees < 1 || fovDegrees > 179) return false;
  *out = MatrixPerspectiveFovRH(static_cast<float>(fovDegrees) * 0.017453292f, kCubeAspect, kCubeNear, kCubeFar);
  return true;
}

void RenderCube(const CubeVertex vertices[24], const CubeFaceImage faces[6], const Matrix4f* transform,
                uint32_t* target, uint8_t* coverage) {
  std::fill(target, target + static_cast<size_t>(kCubePictureWidth) * kCubePictureHeight, kCubeClearColour);
  if (!transform) return;
  for (int f = 0; f < 6; ++f) DrawFace(vertices + f * 4, faces[f], *transform, target, coverage);
}

}  // namespace orv
