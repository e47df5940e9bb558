// Large zero-filled blocks straight from the system, asked for in 2 MiB pages
// where the kernel hands them out (transparent huge pages on request). Every
// fresh 4 KiB page costs a fault when it is first touched; a megabyte surface
// touched in 2 MiB pages costs one fault per 2 MiB instead of 512. Where the
// kernel gives no large pages the block behaves as any fresh mapping.
#pragma once

#include <cstddef>

namespace orv {

// Blocks of at least this many bytes are worth the mapping of their own.
inline constexpr size_t kZeroedPagesMinBytes = size_t{2} << 20;

// A zero-filled block of bytes (> 0) aligned to 2 MiB, none of it touched yet;
// nullptr when the system refuses the mapping.
void* AllocZeroedPages(size_t bytes);
// Gives back a block of AllocZeroedPages(bytes) (nullptr is allowed).
void FreeZeroedPages(void* block, size_t bytes);

// Asks for the whole 2 MiB pages within [block, block + bytes) to come as
// large pages when first touched; the rest stays in 4 KiB pages. Only advice.
void AdviseLargePages(void* block, size_t bytes);

}  // namespace orv
