// How much a piece of code made the process's resident memory grow at its
// peak: for tests that show an allocation follows the real data rather than
// a size a hostile file claims (the bounds asserted are coarse, hundreds of MB).
#pragma once

#include <cstddef>
#include <functional>

namespace orv::test {

// Bytes by which the resident peak rose above the resident size at the start
// while fn ran.
size_t PeakResidentGrowth(const std::function<void()>& fn);

}  // namespace orv::test
