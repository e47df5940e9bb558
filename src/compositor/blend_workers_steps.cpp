#include "core/startup_steps.h"

namespace orv {

// Stand-in until the blend workers are started here.
int InitBlendWorkers() { return 1; }

// Stand-in until the blend workers are stopped here.
int StopBlendWorkers() { return 1; }

}  // namespace orv
