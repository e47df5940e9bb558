// The backlog's start-up and shutdown steps. Each step returns non-zero for success and is safe to
// call when its counterpart never ran.
#pragma once

namespace orv {

int InitBacklog();
int FreeBacklog();

}  // namespace orv
