// The program's operator new and delete: the plain forms over malloc and free,
// counting what the watched thread allocates. The aligned forms stay the
// runtime's; they pair with each other.
#include "counting_new.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace orv::test {
namespace {

std::atomic<int32_t> g_watched{0};
std::atomic<int64_t> g_count{0};

int32_t ThisThread() {
  thread_local const int32_t tid = static_cast<int32_t>(syscall(SYS_gettid));
  return tid;
}

void* Allocate(size_t size) {
  const int32_t watched = g_watched.load(std::memory_order_relaxed);
  if (watched != 0 && watched == ThisThread()) g_count.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}

}  // namespace

void WatchAllocationsOf(int32_t tid) {
  g_watched.store(0);
  g_count.store(0);
  g_watched.store(tid);
}

int64_t WatchedAllocations() { return g_count.load(); }

}  // namespace orv::test

void* operator new(size_t size) {
  if (void* p = orv::test::Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  if (void* p = orv::test::Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return orv::test::Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return orv::test::Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
