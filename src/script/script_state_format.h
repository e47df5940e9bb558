// Shared rules of the KVSS writer and reader (see script_state_block.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/script_block.h"

namespace orv::script_state {

// A text field (scope, parameter value) is written up to its first zero byte
// and at most this long, so that the reader, which refuses longer fields, reads
// back every block that was written.
inline constexpr size_t kMaxFieldBytes = 4096;
// Zero bytes that follow each text field.
inline constexpr size_t kFieldPadBytes = 4;
// A scratch string: at most this many bytes with its terminator.
inline constexpr size_t kMaxScratchBytes = kScratchStringBytes;
// Thread words: -1 for none, 1 for a thread; the value is never read back.
inline constexpr uint32_t kNoThreadWord = 0xFFFFFFFFu;
inline constexpr uint32_t kSomeThreadWord = 1;
// The least a context takes: 512 empty slots and 7 words.
inline constexpr size_t kMinContextBytes = 512 * 4 + 7 * 4;
// More contexts than this in one chain is no saved game.
inline constexpr uint32_t kMaxContexts = 1u << 16;
// Deepest index of a while or select stack.
inline constexpr uint32_t kMaxStackIndex = kMaxLoopLevels - 1;

// The offset written for a position of a block's body: 0 for none or a
// position before bodyStart.
inline uint32_t BodyOffset(const ScriptBlock& b, size_t pos) {
  return pos > b.bodyStart ? static_cast<uint32_t>(pos - b.bodyStart) : 0;
}

}  // namespace orv::script_state
