#include "media/direct_sound_steps.h"

namespace orv {

// Stand-in until the sound output is opened here.
int InitDirectSound() { return 1; }

// Stand-in until the sound output is released here.
int ReleaseDirectSound() { return 1; }

}  // namespace orv
