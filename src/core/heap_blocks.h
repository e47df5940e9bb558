// The engine's heap blocks: zero-filled, 64-byte aligned, with room to spare so
// that code working in whole 64-byte blocks never runs past the end.
#pragma once

#include <cstddef>

namespace orv {

// The size of the block HeapAlloc64(n) returns: ((n + 1087) rounded down to a
// multiple of 64) + 64 bytes.
constexpr size_t HeapBlockSize64(size_t n) { return ((n + 1087) & ~size_t(63)) + 64; }
// A zero-filled block of HeapBlockSize64(n) bytes, or nullptr.
void* HeapAlloc64(size_t n);
// The same block for pictures of megabytes: aligned to 2 MiB, its whole 2 MiB
// pages asked for as large pages, so that zeroing and filling it costs a few
// page faults instead of one every 4 KiB. Freed by HeapFree64 as well.
void* HeapAlloc64Large(size_t n);
// Frees a block of HeapAlloc64 (nullptr is allowed).
void HeapFree64(void* block);
// Zeroes ceil(n / 64) 64-byte blocks: 1, or 0 for a missing block.
int ZeroBlocks64(void* block, size_t n);
// Copies ceil(n / 64) 64-byte blocks: 1, or 0 for a missing buffer.
int CopyBlocks64(void* destination, const void* source, size_t n);

}  // namespace orv
