// What the particle effects share: paths of points in surface coordinates and
// the tuning values scripts give them through system variables.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/point_raster.h"

namespace orv {

// A path holds at most this many points; the rest of its list is marked.
inline constexpr int kPathPoints = 4000;
inline constexpr int32_t kPathMark = -32768;

using ParticlePath = std::vector<RasterPoint>;

// A list of kPathPoints marked points with the straight line from a to b
// (the end point excluded) at its head.
bool MakeLinePath(ParticlePath& path, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
bool IsMarked(const RasterPoint& p);

// The number of a variable, clamped into the 32-bit range and truncated; none
// when the variable does not exist.
std::optional<int32_t> VariableInt(std::string_view name);

}  // namespace orv
