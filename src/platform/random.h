// The engine's one random generator: results of 15 bits (0..32767), the same
// linear congruential sequence the engine's owner ids, the Random built-in and
// the text-image ids were drawn from. Seeded once (from the calendar time, on
// first use, unless seeded before); thread-safe; tests inject their own source.
#pragma once

#include <cstdint>
#include <functional>

namespace orv {

constexpr uint32_t kRandomMax = 32767;

// Next value 0..32767.
uint32_t Random15();
// Restarts the sequence from seed.
void SeedRandom(uint32_t seed);
// Replaces the generator (nullptr function restores it). Tests only.
void SetRandomSourceForTesting(std::function<uint32_t()> source);

}  // namespace orv
