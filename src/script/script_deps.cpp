// TEMPORARY: see script_deps.h.
#include "script/script_deps.h"

#include <ctime>
#include <mutex>
#include <random>

namespace orv::script_deps {

// The lock guards the one generator that all calling threads share; the mask keeps its low 15
// bits, 0..32767.
int32_t Random15() {
  static std::mutex mutex;
  static std::minstd_rand generator(static_cast<unsigned>(std::time(nullptr)));
  std::lock_guard<std::mutex> lock(mutex);
  return static_cast<int32_t>(generator() & 0x7FFF);
}

}  // namespace orv::script_deps
