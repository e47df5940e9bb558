// Easing curves: a generator fills a step table with amplitude x f(t) for the
// steps 0..count of a timed action, t going from 0 to 1 in equal steps. The
// curve of an action is chosen by its tempo name through a key: the name's
// first character (the second one when the first is a double quote) plus the
// byte sum of the whole name. So a tempo word written inside double quotes has
// a key 68 higher than written bare, and both select the same curve.
#pragma once

#include <cstdint>
#include <string_view>

#include "scene/action_state.h"

namespace orv {

// Fills table[0..count] (allocating it first); 1, or 0 when it cannot be made.
using EasingCurve = int (*)(StepTable& table, int32_t count, double amplitude);

// The largest step count a table is made for (about 19 hours at 60 frames per
// second); a longer action fails like a failed allocation.
inline constexpr int32_t kMaxStepCount = 1 << 22;

// Makes the table of a count-step action: 2 x count entries (at least the
// count + 1 that are filled), all -1.0. 1, or 0 for a count below 1, above
// kMaxStepCount or when memory runs out (the table is then empty).
int AllocStepTable(StepTable& table, int32_t count);

// The generators: f(t) = t, t^2, t^3, t^4, 1-(1-t)^2, 1-(1-t)^3, 1-(1-t)^4,
// 0.5-0.5cos(pi t), acos(1-2t)/pi, 1-cos(pi t/2), sin(pi t/2).
int EaseLinear(StepTable& table, int32_t count, double amplitude);
int EaseInQuad(StepTable& table, int32_t count, double amplitude);
int EaseInCubic(StepTable& table, int32_t count, double amplitude);
int EaseInQuart(StepTable& table, int32_t count, double amplitude);
int EaseOutQuad(StepTable& table, int32_t count, double amplitude);
int EaseOutCubic(StepTable& table, int32_t count, double amplitude);
int EaseOutQuart(StepTable& table, int32_t count, double amplitude);
int EaseCosine(StepTable& table, int32_t count, double amplitude);
int EaseArcCosine(StepTable& table, int32_t count, double amplitude);
int EaseInSine(StepTable& table, int32_t count, double amplitude);
int EaseOutSine(StepTable& table, int32_t count, double amplitude);

// The key of a tempo name (0 for an empty name).
uint32_t EasingKey(std::string_view name);
// The curve of a tempo name: linear for an empty name, a name beginning with
// "NULL" in any letter case, and a key without a curve.
EasingCurve EasingByName(std::string_view name);

}  // namespace orv
