/*
 * Keeps the main thread's id in one atomic, so any thread may ask without a lock.
 */
#include "platform/main_thread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace orv {

static std::atomic<std::thread::id> gMainThread{};

void MarkMainThread() { gMainThread.store(std::this_thread::get_id()); }
bool IsMainThread() { return gMainThread.load() == std::this_thread::get_id(); }

void CheckMainThread([[maybe_unused]] const char* call) {
#ifndef NDEBUG
  const std::thread::id main = gMainThread.load();
  // A default-constructed id belongs to no running thread, so it stands for "not marked yet".
  if (main == std::thread::id() || main == std::this_thread::get_id()) return;
  std::fprintf(stderr, "orvanth: %s was called off the main thread\n", call);
  std::abort();
#endif
}

}  // namespace orv
