// Tables the layer effects read: sine and cosine in 256 steps per turn and
// the rain colour ramp. Filled by BuildTrigTables at every game start, which
// ends with the luma tables of the screen filters (effect_luma.h).
#pragma once

#include <cstdint>

namespace orv {

constexpr int kEffectTrigEntries = 256;
constexpr int kRainRampEntries = 196;

extern float effectSinTable[kEffectTrigEntries];  // sin(i * pi / 128)
extern float effectCosTable[kEffectTrigEntries];
// 0xAARRGGBB: grey 173 whose alpha rises from 20 to 130 and falls to 32.
extern uint32_t rainRampTable[kRainRampEntries];

int BuildTrigTables();

}  // namespace orv
