// Shared by the parts of the text reveal step.
#pragma once

#include <cstdint>

#include "text/text_object.h"

namespace orv {

struct SceneNode;

// A sub-step's answer that lets the step go on.
inline constexpr int kGoOn = 2;

// What one step reads of the engine, once.
struct RevealFrame {
  uint32_t now = 0;
  bool loading = false;    // state 514: a restored text is brought to its index
  bool subScreen = false;  // state 400: nothing is logged
  bool skip = false;
  bool autoMode = false;
  bool advancing = false;  // skip or auto
  double speed = 1.0;      // the play-speed factor
};
RevealFrame CurrentRevealFrame();

inline bool HasGlyph(const TextObject& t, int32_t i) {
  return i >= 0 && i < kTextSlots && t.glyphs[i].image != nullptr;
}

bool ClickEventSet(int code);
void MarkPositionRead(TextObject& t, int32_t i);
void FlushLineEnd(TextObject& t, int32_t i, const RevealFrame& f);
void TakeInterval(TextObject& t);

// Step 11 (slot i holds a glyph): kGoOn when skipping goes on with the slots
// after the glyphs, else the step's result.
int RevealGlyphsStep(SceneNode& node, TextObject& t, const RevealFrame& f);
// Step 12 (slot i holds no glyph).
int EmptySlotStep(TextObject& t, const RevealFrame& f, bool changed);

}  // namespace orv
