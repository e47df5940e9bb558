// Number and text conversions of script values. Text to number goes through the
// engine's clamped conversions (core/text_helpers.h).
#pragma once

#include <cstdint>
#include <string>

#include "core/text_helpers.h"

namespace orv {

// The integer part of a script number as the evaluator has always taken it: the
// fraction cut off, and INT_MIN for NaN and for values outside the int32 range
// (what the processor's truncating conversion gives), so "%" and integer
// comparisons behave the same for every script.
inline int32_t ScriptIntegerPart(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// A number written as a decimal integer with the fraction cut off.
inline std::string IntegerText(double v) { return std::to_string(ScriptIntegerPart(v)); }

}  // namespace orv
