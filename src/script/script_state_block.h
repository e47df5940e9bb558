// The script-state save block "KVSS": the text of every file loaded in each
// context of the normal screen's chain and the state of every context and
// block (positions, parameter values, loop stacks, scratch strings, links).
//
// Layout (little-endian): the SaveBlockHeader (magic "KVSS", marker, total
// size, number of contexts), then per context in chain order:
//   - 512 file-slot entries: 0 for a free slot, else the load time (never 0),
//     the path, 4 zero bytes, the text size and the text;
//   - 7 words: the context's id, owner id, inUse, running, and the ids of its
//     current block, callee context and caller context (0 for none);
//   - one record per block of its block list: scope, 4 zero bytes, the block's
//     id, inUse, state, autoDelete, spare, kind, threadMode, thread (-1 none,
//     1 some: never read back), 16 parameter values (0 empty, else 1, the
//     characters and 4 zero bytes), resumeAt and the four 8-entry stacks as
//     offsets from bodyStart (0 for an empty entry), the two depths and the 8
//     select flags widened to 32 bits, 16 scratch strings (0 empty, else
//     length + 1 and the characters with their terminator), and the ids of its
//     callee and caller blocks.
// Identities are the records' counter ids, never addresses. The block's total
// size is exactly its content; a reader also accepts zero bytes after the last
// record up to the total size.
//
// Restoring runs in two steps so that a load can check a slot completely
// before it tears the running game down: BuildScriptState reads and checks
// everything and parses the saved texts into contexts of its own, outside
// every chain; InstallScriptState then appends them to the normal chain.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "script/script_context.h"

namespace orv {

inline constexpr char kScriptStateMagic[] = "KVSS";

// Contexts rebuilt from a block, in chain order, not linked to any chain; their
// saved identities (savedId, savedOwnerId, blockId, saved... link ids) are set
// and their live links are still empty.
struct ScriptStateBuild {
  std::vector<std::unique_ptr<ScriptContext>> contexts;
};

// Writes the whole block (header included) of the normal screen's chain into
// out. Holds every other statement thread at a statement boundary or in a
// wait (script/statement_hold.h) and takes the script records' mutex for the
// whole walk; the caller (the Save command) holds the command lock. False
// with the reason in why (when given) when no context runs or the game quits
// before the other threads could be held.
// Writing the read flags is the caller's step, not this one's.
bool SerializeScriptState(std::vector<uint8_t>& out, std::string* why = nullptr);

// Reads and checks the whole block and parses the saved texts into new
// contexts, in load-time order. Nothing global changes: no chain, scene root,
// read-flag entry or thread is touched. A malformed block gives nullptr and
// the reason in why.
std::unique_ptr<ScriptStateBuild> BuildScriptState(std::span<const uint8_t> block, std::string* why = nullptr);

// The owner keys the saved contexts had (the keys of the scene records that
// belong to them), in chain order.
std::vector<uint32_t> SavedOwnerKeys(const ScriptStateBuild& build);

// Appends the built contexts to the normal screen's chain, which must be empty
// (the load has stopped the script threads and freed their contexts), gives
// each a new owner id with its scene root, registers the files' read flags,
// re-links contexts and blocks by their saved ids and creates the chain's
// script thread held at its start gate for the first running context; its
// handle is the normal chain head's `thread` (the load resumes it with
// ResumeEngineThread when it is done). Clears the script base folder. On
// failure the chain is freed again and why says what failed.
bool InstallScriptState(std::unique_ptr<ScriptStateBuild> build, std::string* why = nullptr);

// Build and install in one: 1 or 0.
int RestoreScriptState(std::span<const uint8_t> block);

}  // namespace orv
