#include "save/load_game_step.h"

namespace orv {

// Stand-in until loading a saved game with the loading image lands here.
int LoadGameWithLoadingImage() { return 1; }

}  // namespace orv
