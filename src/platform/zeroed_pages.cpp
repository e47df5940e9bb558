#include "platform/zeroed_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace orv {

namespace {

constexpr size_t kLargePage = size_t{2} << 20;

size_t MappedBytes(size_t bytes) { return (bytes + kLargePage - 1) & ~(kLargePage - 1); }

}  // namespace

void* AllocZeroedPages(size_t bytes) {
  if (bytes == 0 || bytes > (size_t{1} << 40)) return nullptr;
  const size_t mapped = MappedBytes(bytes);
  // One large page more than needed, so that an aligned block fits; the
  // unaligned ends go back at once.
  void* reserved = mmap(nullptr, mapped + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (reserved == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(reserved);
  const uintptr_t aligned = (start + kLargePage - 1) & ~uintptr_t{kLargePage - 1};
  if (aligned > start) munmap(reserved, aligned - start);
  const uintptr_t end = start + mapped + kLargePage;
  if (end > aligned + mapped) munmap(reinterpret_cast<void*>(aligned + mapped), end - (aligned + mapped));
  void* block = reinterpret_cast<void*>(aligned);
  // Only advice: without large pages the block still works, page by page.
  madvise(block, mapped, MADV_HUGEPAGE);
  return block;
}

void AdviseLargePages(void* block, size_t bytes) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t first = (start + kLargePage - 1) & ~uintptr_t{kLargePage - 1};
  const uintptr_t last = (start + bytes) & ~uintptr_t{kLargePage - 1};
  if (block && last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void FreeZeroedPages(void* block, size_t bytes) {
  if (block) munmap(block, MappedBytes(bytes));
}

}  // namespace orv
