// What the two layouts and the two measuring walks share. Callers hold lock
// slot 6.
#pragma once

#include <cstdint>
#include <memory>

namespace orv {

struct ImageObject;
struct TextObject;
struct GlyphSlot;

// A new text object for the node image with the layout font from the
// settings (and, for an outlined font, the outline image and the eight
// geometries); null when the font or the outline image cannot be had.
std::unique_ptr<TextObject> BeginLayout(ImageObject* nodeImage);
// Index back to 0, the step clock started, the font let go (it stays
// selected for the next text).
void FinishLayout(TextObject& text);
// A scratch object with the layout font, for the measuring walks.
std::unique_ptr<TextObject> BeginMeasure();

// Makes the glyph of code at the current index: its image and metrics, and
// the font's outline flags and colours now. False when the image cannot be
// made.
bool MakeGlyph(TextObject& text, uint32_t code);
// Measures code with the layout font into slot (no image).
bool MeasureCode(GlyphSlot& slot, uint32_t code);

// Whether a glyph that does not fit may hang past the edge.
bool MayHang(uint32_t code, bool previousHung);

}  // namespace orv
