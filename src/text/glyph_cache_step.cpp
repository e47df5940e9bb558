#include "text/glyph_cache_step.h"

namespace orv {

// Stand-in until the glyph cache is set up here.
int InitGlyphCache() { return 1; }

}  // namespace orv
