// Position arithmetic. Node positions and sizes are int32 sums of values a
// script chooses (a parent at 2147483647 and a child at "@1"): the sums stop
// at the ends of the range instead of overflowing.
#pragma once

#include <cstdint>

namespace orv {

inline int32_t ClampToInt32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}
inline int32_t SaturatingAdd(int32_t a, int32_t b) { return ClampToInt32(int64_t{a} + b); }
inline int32_t SaturatingSub(int32_t a, int32_t b) { return ClampToInt32(int64_t{a} - b); }

}  // namespace orv
