// The coverage table of a rule transition: 256 entries, one opacity per rule
// level, that the transition-mask kernels read. A threshold walks through the
// levels; levels it has passed are shown, levels ahead of it hidden, and a soft
// band of falling opacity follows it.
#pragma once

#include <cstdint>

namespace orv {

inline constexpr int kCoverageLevels = 256;

// Softness of a soft-band width: 255 / width. A width of 0 or less gives a hard
// edge: the band is a single level.
double TransitionSoftness(int32_t softWidth);

// The table before the first step of a transition from fromLevel to toLevel
// (both 0..255; out-of-range levels are clamped).
void InitCoverageTable(uint8_t* map, int32_t fromLevel, int32_t toLevel, double softness);

// The table for eased distance t (in levels from fromLevel) of the threshold.
void StepCoverageTable(uint8_t* map, int32_t fromLevel, int32_t toLevel, int32_t t, double softness);

}  // namespace orv
