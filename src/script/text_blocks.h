// The "{...}" script blocks inside a text: the reveal starts the one its
// current glyph carries on a block thread of its own and only polls it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/thread_table.h"

namespace orv {

// Searches the owner's chain of script contexts from its last context back for
// the block whose body starts at bodyStart; that block takes the scope of its
// context's current block, starts afresh (state 16) and runs on its own thread.
// found tells whether the block exists; the thread is kNoThread when it could
// not start.
ThreadHandle StartTextBlock(int32_t ownerKey, size_t bodyStart, bool* found, void** block);

// After a load: the block whose saved identity is savedBlockId (a block of the
// restored script state that ran on its own thread when the game was saved)
// runs on its own thread again from where it stood, once the load is over.
// kNoThread when no such block exists, it has a thread already, or no thread
// could be started.
ThreadHandle RestartTextBlock(uint32_t savedBlockId, void** block);

}  // namespace orv
