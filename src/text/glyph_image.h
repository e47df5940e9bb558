// The glyph-image maker: an image object showing one character, taken from
// the text-image cache when the font rendered it there, else rasterised anew.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {

struct FontObject;
struct ImageObject;

// A cached image is shown through a view that keeps the cache's image alive
// until the object is freed; a new image is owned by the object (4 pixels
// larger each way for an outlined font). The object has no sprite geometry:
// the layout places glyphs itself. A glyph that cannot be read gives a blank
// image. fromCache (optional) tells which way the image came. Null when no
// font is given or the image cannot be made.
ImageObject* CreateGlyphImage(FontObject* font, uint32_t code, bool* fromCache = nullptr);

// Empties the maker's own store of the images it made (tests, benchmarks);
// images shown now stay.
void ForgetMadeGlyphImages();

// Number of cached images shown by glyph objects now (tests).
size_t LentGlyphImageCount();

}  // namespace orv
