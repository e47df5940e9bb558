/*
 * Computes the effect tables once in a single call, which hands back the result of the luma step.
 */
#include "compositor/effect_tables.h"

#include <cmath>
#include <numbers>

#include "compositor/effect_luma.h"

namespace orv {

float effectSinTable[kEffectTrigEntries];
float effectCosTable[kEffectTrigEntries];
uint32_t rainRampTable[kRainRampEntries];

int BuildTrigTables() {
  for (int i = 0; i < kEffectTrigEntries; ++i) {
    const double angle = i * std::numbers::pi / 128.0;
    effectSinTable[i] = static_cast<float>(std::sin(angle));
    effectCosTable[i] = static_cast<float>(std::cos(angle));
  }
  // The rise uses the single-precision factor 8/7 (1.1428571939468384).
  constexpr float kRise = 8.0f / 7.0f;
  int32_t v = 0;
  for (int i = 0; i < kRainRampEntries; ++i) {
    // Entry 97 is floor(110.86) = 110; each later entry is one less, down to 12 at entry 195.
    // Adding 20 gives the alpha peak of 130 and the end of 32.
    v = i <= 97 ? static_cast<int32_t>(std::floor(static_cast<float>(i) * kRise)) : v - 1;
    rainRampTable[i] = static_cast<uint32_t>(v + 20) << 24 | 0xADADADu;
  }
  return BuildLuminanceTables();
}

}  // namespace orv
