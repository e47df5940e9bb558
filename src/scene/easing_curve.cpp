/*
 * Builds the value tables of timed actions and picks the curve for a tempo name. Each generator
 * hands its formula to FillCurve, which has AllocStepTable size the table and then writes entries
 * 0 to count. EasingByName turns a name into a generator through EasingKey and falls back to
 * linear, so its caller gets a callable function for every name.
 */
#include "scene/easing_curve.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/cp932.h"

namespace orv {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Fills the table with amplitude x f(t). t grows by 1/count per entry through
// repeated addition, which may overshoot 1 at the last entry: it is clamped to
// [0, 1] so that no curve leaves its range (acos past -1 would be NaN).
template <class F>
int FillCurve(StepTable& table, int32_t count, double amplitude, F f) {
  if (!AllocStepTable(table, count)) return 0;
  double t = 0.0;
  // A count of 4 gives t = 0, 0.25, 0.5, 0.75 and 1, five entries, hence the inclusive loop end.
  const double step = 1.0 / count;
  for (int32_t i = 0; i <= count; ++i) {
    table[i] = amplitude * f(std::clamp(t, 0.0, 1.0));
    t += step;
  }
  return 1;
}

}  // namespace

int AllocStepTable(StepTable& table, int32_t count) {
  // Cleared before the range check so that a refused count also leaves the table empty.
  table.clear();
  if (count < 1 || count > kMaxStepCount) return 0;
  // The table block: ((count x 16 + 1087) rounded down to 64) + 64 bytes.
  size_t bytes = ((static_cast<size_t>(count) * 16 + 1087) / 64) * 64 + 64;
  try {
    // A count of 1000 gives 17088 bytes, so 2136 doubles, of which a generator fills the first
    // 1001. The rest keep -1.0.
    table.assign(bytes / sizeof(double), -1.0);
  } catch (const std::bad_alloc&) {
    table.clear();
    return 0;
  }
  return 1;
}

int EaseLinear(StepTable& table, int32_t count, double amplitude) {
  return FillCurve(table, count, amplitude, [](double t) { return t; });
}
int EaseInQuad(StepTable& table, int32_t count, double amplitude) {
  return FillCurve(table, count, amplitude, [](double t) { return t * t; });
}
int EaseInCubic(StepTable& table, int32_t count, double amplitude) {
  return FillCurve(table, count, amplitude, [](double t) { return t * t * t; });
}
int EaseInQuart(StepTable& table, int32_t count, double amplitude) {
  return FillCurve(table, count, amplitude, [](double t) { return t * t * t * t; });
}
int EaseOutQuad(StepTable& table, int32_t count, double amplitude) {
  return FillCurve(table, count, amplitude, [](double t) { return 1.0 - (1.0 - t) * (1.0 - t); });
}
int EaseOutCubic(StepTable& table, int32_t count, double amplitude) {
  return FillCurve(table, count, amplitude, [](double t) {
    double u = 1.0 - t;
    return 1.0 - u * u * u;
  });
}
int EaseOutQuart(StepTable& table, int32_t count, double amplitude) {
  return FillCurve(table, count, amplitude, [](double t) {
    double u = 1.0 - t;
    return 1.0 - u * u * u * u;
  });
}
int EaseCosine(StepTable& table, int32_t count, double amplitude) {
  return FillCurve(table, count, amplitude, [](double t) { return 0.5 - 0.5 * std::cos(kPi * t); });
}
int EaseArcCosine(StepTable& table, int32_t count, double amplitude) {
  // The inverse of EaseCosine: quick at both ends and slow in the middle. At t = 0.25 it gives
  // acos(0.5)/pi = 1/3, where EaseCosine gives about 0.146.
  return FillCurve(table, count, amplitude, [](double t) { return std::acos(1.0 - 2.0 * t) / kPi; });
}
int EaseInSine(StepTable& table, int32_t count, double amplitude) {
  return FillCurve(table, count, amplitude, [](double t) { return 1.0 - std::cos(kPi * t / 2.0); });
}
int EaseOutSine(StepTable& table, int32_t count, double amplitude) {
  return FillCurve(table, count, amplitude, [](double t) { return std::sin(kPi * t / 2.0); });
}

uint32_t EasingKey(std::string_view name) {
  if (name.empty()) return 0;
  uint32_t key = static_cast<uint8_t>(name[0]);
  // The quote is skipped only for the extra first character; the sum below still includes both
  // quotes. Bare a gives 97 + 97 = 194, quoted it gives 97 + 34 + 97 + 34 = 262. A lone quote adds
  // 0 here and ends as 34.
  if (name[0] == '"') key = name.size() > 1 ? static_cast<uint8_t>(name[1]) : 0;
  for (char c : name) key += static_cast<uint8_t>(c);
  return key;
}

EasingCurve EasingByName(std::string_view name) {
  if (name.empty()) return EaseLinear;
  if (name.size() >= 4 && CompareNoCase(name.substr(0, 4), "NULL") == 0) return EaseLinear;
  // The second label of a pair is the first plus 68, the quoted form. Different names with an
  // equal key share a curve, and letter case changes the key.
  switch (EasingKey(name)) {
    case 407: case 475: return EaseInQuad;
    case 408: case 476: return EaseInCubic;
    case 409: case 477: return EaseInQuart;
    case 413: case 481: return EaseOutQuad;
    case 414: case 482: return EaseOutCubic;
    case 415: case 483: return EaseOutQuart;
    case 654: case 722: return EaseCosine;
    case 657: case 725: return EaseArcCosine;
    case 767: case 835: return EaseInSine;
    case 773: case 841: return EaseOutSine;
    default: return EaseLinear;
  }
}

}  // namespace orv
