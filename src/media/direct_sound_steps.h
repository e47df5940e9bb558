// The sound output opened at game start and released at stop. Each step returns non-zero for success and is safe to
// call when its counterpart never ran.
#pragma once

namespace orv {

int InitDirectSound();
int ReleaseDirectSound();

}  // namespace orv
