// The main loop's step that loads a saved game with the loading image. Each step returns non-zero for success and is safe to
// call when its counterpart never ran.
#pragma once

namespace orv {

int LoadGameWithLoadingImage();

}  // namespace orv
