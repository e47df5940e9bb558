/*
 * Turns lines, curves and circles into lists of integer points and blurs a pixel buffer, with no
 * state shared between calls. The rasterisers fill a buffer the caller owns and stop at its
 * capacity, so a short buffer cuts the shape off instead of failing. RasterCircle and
 * RasterCirclePointCount use the same radius and arc helpers, which keeps the count equal to what
 * a large enough buffer receives.
 */
#include "core/point_raster.h"

#include <cstdlib>
#include <vector>

#include "core/text_helpers.h"

namespace orv {

int RasterLine3D(RasterPoint* points, int capacity, int32_t x0, int32_t y0, int32_t z0, int32_t x1,
                 int32_t y1, int32_t z1) {
  if (!points || capacity <= 0) return 0;
  // 64 bits are needed because two int32 ends can lie up to 4294967295 apart, and the error terms
  // double that.
  int64_t from[3] = {x0, y0, z0};
  int64_t to[3] = {x1, y1, z1};
  int64_t diff[3], step[3];
  for (int i = 0; i < 3; ++i) {
    diff[i] = std::llabs(to[i] - from[i]);
    step[i] = to[i] > from[i] ? 1 : -1;
  }
  int major = 0;
  if (diff[1] > diff[major]) major = 1;
  if (diff[2] > diff[major]) major = 2;
  if (diff[major] == 0) return 0;
  int64_t error[3];
  // A minor axis steps when its error reaches 0. From (0,0,0) to (4,2,0) y's error starts at -4
  // and gains 4 per point, losing 8 on a step, which gives y = 0, 1, 1, 2 for x = 0 to 3.
  for (int i = 0; i < 3; ++i) error[i] = -diff[major];
  int64_t p[3] = {from[0], from[1], from[2]};
  int64_t total = diff[major];
  int written = 0;
  for (int64_t n = 0; n < total && written < capacity; ++n) {
    points[written++] = {int32_t(p[0]), int32_t(p[1]), int32_t(p[2])};
    for (int i = 0; i < 3; ++i) {
      if (i == major) continue;
      error[i] += 2 * diff[i];
      if (error[i] >= 0) {
        p[i] += step[i];
        error[i] -= 2 * diff[major];
      }
    }
    p[major] += step[major];
  }
  return written;
}

int SampleCubicBezier(RasterPoint* points, int capacity, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      int32_t x2, int32_t y2, int32_t x3, int32_t y3, int count) {
  if (!points || count < 1) return 0;
  int n = count < capacity ? count : capacity;
  for (int i = 0; i < n; ++i) {
    // Dividing by count, not n, keeps the spacing when capacity is smaller: the curve ends early
    // rather than being squeezed.
    double t = double(i) / double(count);
    double m = 1.0 - t;
    double a = m * m * m, b = 3.0 * m * m * t, c = 3.0 * m * t * t, d = t * t * t;
    points[i].x = DoubleToInt32(a * x0 + b * x1 + c * x2 + d * x3);
    points[i].y = DoubleToInt32(a * y0 + b * y1 + c * y2 + d * y3);
  }
  return n < 0 ? 0 : n;
}

namespace {

struct Octant {
  int32_t x, y;
};

// The first octant's arc (from the top, x growing) of the midpoint algorithm.
std::vector<Octant> CircleArc(int32_t radius) {
  std::vector<Octant> arc;
  int32_t x = 0, y = radius;
  // For radius 4, d starts at -5 and the arc is (0,4), (1,4), (2,3), (3,3); the loop ends when x
  // passes y, at the diagonal.
  int32_t d = 3 - 2 * radius;
  while (x <= y) {
    arc.push_back({x, y});
    if (d < 0) {
      d += 4 * x + 6;
    } else {
      d += 4 * (x - y) + 10;
      --y;
    }
    ++x;
  }
  return arc;
}

int32_t CircleRadius(int32_t diameter) { return diameter > 1024 ? 511 : (diameter - 1) / 2; }

}  // namespace

int RasterCirclePointCount(int32_t diameter) {
  if (diameter <= 0) return 0;
  // Octants that meet on a point each count it: diameter 1 has a one-point arc, so it gives 8
  // copies of the centre.
  return int(CircleArc(CircleRadius(diameter)).size()) * 8;
}

int RasterCircle(int32_t diameter, RasterPoint* points, int capacity) {
  if (diameter <= 0 || !points || capacity <= 0) return 0;
  int32_t radius = CircleRadius(diameter);
  // Diameter 10 gives radius 4, offset 507 and centre 511, so the trace starts at (511,507).
  int32_t offset = diameter < 1024 ? (1024 - diameter) / 2 : 0;
  int32_t c = offset + radius;
  std::vector<Octant> arc = CircleArc(radius);
  int written = 0;
  auto put = [&](int32_t x, int32_t y) {
    if (written >= capacity) return;
    points[written].x = x;
    points[written].y = y;
    ++written;
  };
  int n = int(arc.size());
  for (int octant = 0; octant < 8; ++octant) {
    for (int k = 0; k < n; ++k) {
      // Odd octants run their arc backwards so that the trace is continuous.
      const Octant& o = arc[(octant % 2) ? n - 1 - k : k];
      switch (octant) {
        case 0: put(c + o.x, c - o.y); break;
        case 1: put(c + o.y, c - o.x); break;
        case 2: put(c + o.y, c + o.x); break;
        case 3: put(c + o.x, c + o.y); break;
        case 4: put(c - o.x, c + o.y); break;
        case 5: put(c - o.y, c + o.x); break;
        case 6: put(c - o.y, c - o.x); break;
        case 7: put(c - o.x, c - o.y); break;
      }
    }
  }
  return written;
}

int BoxBlur3x3(uint32_t* pixels, int width, int height) {
  if (!pixels || width <= 4 || height <= 4) return 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t sum[4] = {0, 0, 0, 0};
      uint32_t cells = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        int yy = y + dy;
        if (yy < 0 || yy >= height) continue;
        for (int dx = -1; dx <= 1; ++dx) {
          int xx = x + dx;
          if (xx < 0 || xx >= width) continue;
          uint32_t p = pixels[size_t(yy) * size_t(width) + size_t(xx)];
          for (int ch = 0; ch < 4; ++ch) sum[ch] += (p >> (8 * ch)) & 0xFF;
          ++cells;
        }
      }
      uint32_t out = 0;
      // cells is 4 in a corner, 6 on an edge and 9 inside. An average is at most 255, so no
      // channel spills into the next.
      for (int ch = 0; ch < 4; ++ch) out |= (sum[ch] / cells) << (8 * ch);
      pixels[size_t(y) * size_t(width) + size_t(x)] = out;
    }
  }
  return 1;
}

}  // namespace orv
