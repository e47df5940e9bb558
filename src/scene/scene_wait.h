// Waiting for scene activity: a script thread blocks until no node matching a
// path is busy with the asked kind of activity, or until a time-out. The
// frames run meanwhile (the caller resumed them) so that the activity goes on.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

struct ScriptBlock;

// Wait codes besides the action slot codes: anything (WaitPlay's code too).
inline constexpr uint32_t kWaitAnyActivity = 0;
inline constexpr uint32_t kWaitPlayCode = 0x5001;

// Waits until nothing matching path in the owner's tree is busy with the
// activity of slotCode (0 or 0x5001: any), timeoutMs (-1: no limit) of scaled
// play time have passed, or the run ends (quit, restart, load, the block ended,
// the scene engine stopped). Time in a system screen opened during the wait
// does not count. In skip mode a time-out under 544 ms returns at once.
// 0 for an empty path, else 1.
int WaitForSceneActions(std::string_view path, ScriptBlock* block, int32_t ownerKey, int32_t timeoutMs,
                        uint32_t slotCode);

// 1 while a node is being replaced or deleted (the replace gate is closed).
int IsSceneEditPending();

}  // namespace orv
