#include "text/text_settings_steps.h"

namespace orv {

// Stand-in until the text settings are read here.
int LoadTextSettings() { return 1; }

// Stand-in until the text icons are loaded here.
int LoadTextIcons() { return 1; }

// Stand-in until the text-icon frames are released here.
int ReleaseTextIcons() { return 1; }

}  // namespace orv
