// The start-up step that builds the luma tables of the image filters. Each step returns non-zero for success and is safe to
// call when its counterpart never ran.
#pragma once

namespace orv {

int BuildLumaTables();

}  // namespace orv
