// TEMPORARY stand-in for the engine random generator (platform/random.h),
// until it lands. Draws 0..32767 from one generator seeded once.
#pragma once

#include <cstdint>

namespace orv::script_deps {

int32_t Random15();

}  // namespace orv::script_deps
