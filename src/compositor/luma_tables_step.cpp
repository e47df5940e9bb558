#include "compositor/luma_tables_step.h"

namespace orv {

// Stand-in until the image filters build the luma tables here.
int BuildLumaTables() { return 1; }

}  // namespace orv
