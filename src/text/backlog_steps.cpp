#include "text/backlog_steps.h"

namespace orv {

// Stand-in until the backlog reads its settings here.
int InitBacklog() { return 1; }

// Stand-in until the backlog is freed here.
int FreeBacklog() { return 1; }

}  // namespace orv
