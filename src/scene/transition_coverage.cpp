#include "scene/transition_coverage.h"

#include <algorithm>
#include <cstring>

namespace orv {

namespace {

constexpr int kTopLevel = kCoverageLevels - 1;
// Large enough that the band ends after its first level.
constexpr double kHardEdgeSoftness = 65536.0;

int32_t ClampLevel(int32_t level) { return std::clamp(level, 0, kTopLevel); }

// Writes 255, 255 - slope, ... from level start while the value stays at or
// above 0, never past the last level; returns the level after the band.
int WriteRamp(uint8_t* map, int start, double slope) {
  int level = std::max(start, 0);
  for (int k = 0; level <= kTopLevel; ++k, ++level) {
    double value = 255.0 - k * slope;
    if (value < 0.0) break;
    map[level] = static_cast<uint8_t>(value);
  }
  return level;
}

// Clears the levels from start up to the first one that is already 0.
void ClearAfterRamp(uint8_t* map, int start) {
  for (int level = start; level <= kTopLevel && map[level] != 0; ++level) map[level] = 0;
}

}  // namespace

double TransitionSoftness(int32_t softWidth) {
  return softWidth > 0 ? 255.0 / softWidth : kHardEdgeSoftness;
}

void InitCoverageTable(uint8_t* map, int32_t fromLevel, int32_t toLevel, double softness) {
  fromLevel = ClampLevel(fromLevel);
  toLevel = ClampLevel(toLevel);
  if (fromLevel == 0 && toLevel == 0) {
    std::memset(map, 255, kCoverageLevels);
    return;
  }
  // Rising: the levels below the start are shown; falling: up to the start.
  int shownEnd = fromLevel < toLevel ? fromLevel : fromLevel + 1;
  for (int level = 0; level < kCoverageLevels; ++level) map[level] = level < shownEnd ? 255 : 0;
  if (fromLevel != 0) WriteRamp(map, fromLevel, 255.0 * softness / fromLevel);
}

void StepCoverageTable(uint8_t* map, int32_t fromLevel, int32_t toLevel, int32_t t, double softness) {
  fromLevel = ClampLevel(fromLevel);
  toLevel = ClampLevel(toLevel);
  t = std::clamp(t, 0, kTopLevel);
  int threshold;
  if (fromLevel < toLevel) {
    threshold = t + fromLevel + 1;  // at most 256: the ramp then starts past the table
    std::memset(map, 255, static_cast<size_t>(std::min(threshold, kCoverageLevels)));
  } else {
    // A threshold that would reach 0 or below stays at level 1.
    threshold = std::max(fromLevel - t - 1, 1);
    std::memset(map + threshold, 0, static_cast<size_t>(kCoverageLevels - threshold));
  }
  double slope = 255.0 / threshold * softness;
  ClearAfterRamp(map, WriteRamp(map, threshold, slope));
}

}  // namespace orv
