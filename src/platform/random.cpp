/*
 * Draws 15-bit random numbers from one mutex-guarded state, or from an injected source while one
 * is set.
 */
#include "platform/random.h"

#include <ctime>
#include <mutex>

namespace orv {
namespace {

std::mutex gRandomMutex;
bool gSeeded = false;
uint32_t gState = 1;
std::function<uint32_t()> gSource;

}  // namespace

uint32_t Random15() {
  std::lock_guard<std::mutex> guard(gRandomMutex);
  if (gSource) return gSource() & kRandomMax;
  if (!gSeeded) {
    gState = uint32_t(std::time(nullptr));
    gSeeded = true;
  }
  // Unsigned arithmetic wraps modulo 2^32. From state 1 the next is 2745024, and its upper half
  // gives the result 41.
  gState = gState * 214013u + 2531011u;
  return (gState >> 16) & kRandomMax;
}

void SeedRandom(uint32_t seed) {
  std::lock_guard<std::mutex> guard(gRandomMutex);
  gState = seed;
  gSeeded = true;
}

void SetRandomSourceForTesting(std::function<uint32_t()> source) {
  std::lock_guard<std::mutex> guard(gRandomMutex);
  gSource = std::move(source);
}

}  // namespace orv
