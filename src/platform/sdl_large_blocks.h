// SDL's own large blocks in 2 MiB pages. The software renderer keeps the
// window's picture and every texture in blocks of its own (a full-screen
// surface is 2.3 MB), which it clears as soon as it makes them: in 4 KiB
// pages that is one fault per page before the first picture can show. Routed
// here, every SDL block of kZeroedPagesMinBytes or more comes from
// AllocZeroedPages; smaller ones, and every block SDL had before, stay with
// SDL's own allocator.
#pragma once

#include <cstddef>

namespace orv {

// Installs the routing; called before any other SDL function. Once is enough;
// later calls do nothing. False when SDL refused the allocator.
bool RouteSdlLargeBlocks();

// Whether the address lies in a block that SDL was handed from a mapping of its
// own in 2 MiB pages.
bool InSdlLargeBlock(const void* address);

}  // namespace orv
