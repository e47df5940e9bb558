// SDL's large blocks come from mappings of their own in 2 MiB pages.
#include "platform/sdl_large_blocks.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/zeroed_pages.h"

namespace orv {
namespace {

constexpr size_t kSurfaceBytes = size_t{1024} * 576 * 4;

bool Mapped(const void* address) {
  unsigned char state = 0;
  const uintptr_t page = reinterpret_cast<uintptr_t>(address) & ~uintptr_t{4095};
  return mincore(reinterpret_cast<void*>(page), 4096, &state) == 0;
}

TEST(SdlLargeBlocks, LargeBlocksComeInTheirOwnMappingAndSmallOnesStayWithSdl) {
  // A block SDL made before the routing is still freed by SDL's allocator.
  void* before = SDL_malloc(100);
  ASSERT_TRUE(RouteSdlLargeBlocks());
  EXPECT_TRUE(RouteSdlLargeBlocks());
  SDL_free(before);

  auto* large = static_cast<unsigned char*>(SDL_malloc(kSurfaceBytes));
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % (size_t{2} << 20), 0u);
  EXPECT_TRUE(InSdlLargeBlock(large));
  EXPECT_TRUE(InSdlLargeBlock(large + kSurfaceBytes - 1));
  EXPECT_FALSE(InSdlLargeBlock(large + (size_t{4} << 20)));
  std::memset(large, 0x5A, kSurfaceBytes);
  SDL_free(large);
  EXPECT_FALSE(InSdlLargeBlock(large));
  EXPECT_FALSE(Mapped(large));

  void* small = SDL_malloc(kZeroedPagesMinBytes - 1);
  ASSERT_NE(small, nullptr);
  EXPECT_FALSE(InSdlLargeBlock(small));
  SDL_free(small);

  auto* zeroed = static_cast<unsigned char*>(SDL_calloc(kSurfaceBytes / 4, 4));
  ASSERT_NE(zeroed, nullptr);
  EXPECT_TRUE(InSdlLargeBlock(zeroed));
  EXPECT_EQ(zeroed[0], 0);
  EXPECT_EQ(zeroed[kSurfaceBytes - 1], 0);
  SDL_free(zeroed);
  SDL_free(nullptr);
}

TEST(SdlLargeBlocks, ReallocKeepsTheBytesWhicheverAllocatorHoldsThem) {
  ASSERT_TRUE(RouteSdlLargeBlocks());
  std::vector<unsigned char> pattern(kSurfaceBytes);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<unsigned char>(i * 7 + (i >> 12));

  auto* block = static_cast<unsigned char*>(SDL_malloc(kSurfaceBytes));
  ASSERT_TRUE(InSdlLargeBlock(block));
  std::memcpy(block, pattern.data(), kSurfaceBytes);
  // Grown: a larger mapping of its own, the old one given back.
  auto* grown = static_cast<unsigned char*>(SDL_realloc(block, 2 * kSurfaceBytes));
  ASSERT_NE(grown, nullptr);
  EXPECT_TRUE(InSdlLargeBlock(grown));
  EXPECT_EQ(std::memcmp(grown, pattern.data(), kSurfaceBytes), 0);
  if (grown != block) {
    EXPECT_FALSE(InSdlLargeBlock(block));
  }
  // Shrunk below the threshold: back with SDL's allocator.
  auto* shrunk = static_cast<unsigned char*>(SDL_realloc(grown, 1000));
  ASSERT_NE(shrunk, nullptr);
  EXPECT_FALSE(InSdlLargeBlock(shrunk));
  EXPECT_FALSE(InSdlLargeBlock(grown));
  EXPECT_EQ(std::memcmp(shrunk, pattern.data(), 1000), 0);
  // A small block grown large stays with SDL's allocator, bytes and all.
  auto* regrown = static_cast<unsigned char*>(SDL_realloc(shrunk, kSurfaceBytes));
  ASSERT_NE(regrown, nullptr);
  EXPECT_EQ(std::memcmp(regrown, pattern.data(), 1000), 0);
  SDL_free(regrown);
}

// What the routing is for: a full-screen surface, as the software renderer
// makes for the window and for each texture, lies in a large block.
TEST(SdlLargeBlocks, FullScreenSurfacesLieInLargeBlocks) {
  ASSERT_TRUE(RouteSdlLargeBlocks());
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1024, 576, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(surface, nullptr);
  EXPECT_TRUE(InSdlLargeBlock(surface->pixels));
  EXPECT_EQ(static_cast<const uint32_t*>(surface->pixels)[1024 * 576 - 1], 0u);
  SDL_FreeSurface(surface);
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(icon, nullptr);
  EXPECT_FALSE(InSdlLargeBlock(icon->pixels));
  SDL_FreeSurface(icon);
}

}  // namespace
}  // namespace orv
