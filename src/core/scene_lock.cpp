/*
 * Forwards to the lock table; each lock needs its own unlock.
 */
#include "core/scene_lock.h"

#include "core/lock_table.h"

namespace orv {

void LockScene() { LockSlot(kSlotScene); }
void UnlockScene() { UnlockSlot(kSlotScene); }

}  // namespace orv
