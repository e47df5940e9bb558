// Rain as its rules state it, for tests that compare the effect's surface and
// the frames the program shows with it: the streaks made from a fixed
// sequence of draws, and one streak drawn at a point of its path.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "compositor/effect_tables.h"
#include "core/point_raster.h"

namespace orv::test {

inline constexpr int kModelPathPoints = 4000;
inline constexpr int32_t kModelPathMark = -32768;

// A fixed 15-bit sequence; the effect and the model each hold a copy.
struct Draws {
  uint32_t state;
  uint32_t operator()() {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
  }
};

inline std::vector<RasterPoint> MarkedModelPath() {
  return std::vector<RasterPoint>(kModelPathPoints, RasterPoint{kModelPathMark, kModelPathMark, kModelPathMark});
}
inline bool MarkedModelPoint(const RasterPoint& p) { return p.x == kModelPathMark && p.y == kModelPathMark; }

struct StreakModel {
  std::vector<RasterPoint> path = MarkedModelPath();
  int points = 0;  // before the marked rest
  uint64_t progress = 0;
  int32_t speed = 0;
};

// The 12 speeds: 152 - 8i, or base - 8i but at least 1.
inline std::array<int32_t, 12> RainModelSpeeds(int32_t base = 152) {
  std::array<int32_t, 12> speeds;
  for (int i = 0; i < 12; ++i) speeds[size_t(i)] = std::max(base - 8 * i, 1);
  return speeds;
}

// The 128 streaks over a w x h area, drawing in the order: start x, a seed
// (start y), start y's second term (none when h / 2 is 0), the lean, the
// lean's sign, the speed.
inline std::array<StreakModel, 128> MakeModelStreaks(Draws r, int32_t w, int32_t h,
                                                     const std::array<int32_t, 12>& speeds) {
  std::array<StreakModel, 128> streaks;
  for (StreakModel& s : streaks) {
    const int32_t x = int32_t(r() % uint32_t(w));
    const int32_t seed = int32_t(r());
    const int32_t y = -(seed % 128) - (h / 2 ? int32_t(r() % uint32_t(h / 2)) : 0);
    const int32_t lean = int32_t(r() % 64);
    const int32_t endX = std::clamp(r() % 2 ? x + lean : x - lean, 0, w);
    s.points = RasterLine3D(s.path.data(), kModelPathPoints, x, y, 0, endX, h, 0);
    s.speed = speeds[r() % 12];
  }
  return streaks;
}

// The ramp from the top of the column at p (or from the surface's first row
// when p lies above it) into w x h pixels.
inline void DrawModelStreak(std::vector<uint32_t>& pixels, int32_t w, int32_t h, const RasterPoint& p) {
  if (p.x < 0 || p.x >= w || p.y < -kRainRampEntries || p.y > h + kRainRampEntries) return;
  const int32_t top = std::max(p.y, 0);
  for (int32_t row = top; row < std::min(p.y + kRainRampEntries, h); ++row)
    pixels[size_t(row) * size_t(w) + size_t(p.x)] = rainRampTable[row - top];
}

}  // namespace orv::test
