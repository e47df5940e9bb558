// Number and text conversions of script values, over the engine's clamped
// conversions (core/text_helpers.h).
#pragma once

#include <string>

#include "core/text_helpers.h"

namespace orv {

// A number written as a decimal integer with the fraction cut off.
inline std::string IntegerText(double v) { return std::to_string(DoubleToInt32(v)); }

}  // namespace orv
