// The start-up step of the glyph cache. Each step returns non-zero for success and is safe to
// call when its counterpart never ran.
#pragma once

namespace orv {

int InitGlyphCache();

}  // namespace orv
