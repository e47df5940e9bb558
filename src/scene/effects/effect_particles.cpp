/*
 * Builds point paths whose unused tail is marked, and reads whole numbers from script variables.
 */
#include "scene/effects/effect_particles.h"

#include <new>

#include "core/text_helpers.h"
#include "core/variable_store.h"

namespace orv {

bool MakeLinePath(ParticlePath& path, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  try {
    // Every slot is marked first, so whatever the line does not reach reads as the path's end. An
    // allocation failure returns false.
    path.assign(kPathPoints, RasterPoint{kPathMark, kPathMark, kPathMark});
  } catch (const std::bad_alloc&) {
    return false;
  }
  RasterLine3D(path.data(), kPathPoints, x0, y0, 0, x1, y1, 0);
  return true;
}

bool IsMarked(const RasterPoint& p) { return p.x == kPathMark && p.y == kPathMark; }

std::optional<int32_t> VariableInt(std::string_view name) {
  std::optional<ScriptVariable> v = FindVariableExact(name);
  if (!v || v->type == kVarNone) return std::nullopt;
  return DoubleToInt32(v->value);
}

}  // namespace orv
