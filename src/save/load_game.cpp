#include "save/load_game.h"

namespace orv {

// Until the Load command holds a checked slot there is never a pending load.
int PendingLoadSlot() { return 0; }
bool PendingDeleteAfterLoad() { return false; }
void ClearLoadRequest() {}
int LoadGame() { return 0; }

}  // namespace orv
