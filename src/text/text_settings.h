// The text settings of the "テキスト" section (spacing, line-breaking lists,
// ruby size), read once per process at the first game start, and the base
// interval between revealed glyphs.
#pragma once

#include <cstdint>
#include <string>

namespace orv {

struct TextSettings {
  int32_t loaded = 0;       // the first game start read them
  std::string badStart;     // characters that may not begin a line (CP932)
  std::string badEnd;       // characters that may not end a line
  int32_t marginRow = 16;   // minimum line pitch
  int32_t marginLine = 0;   // pixels between glyphs of a line
  float rubyRatio = 0.0f;   // ruby height over text height
};

// Game-start step: the first call in the process creates "#SYSTEM_text_auto"
// (0) and "#SYSTEM_text_speed" (1000) when missing, takes the base interval
// from "$SYSTEM_text_interval" (else 30) and reads the section; later calls do
// nothing. Returns 1.
int LoadTextSettings();
// A copy of the settings.
TextSettings GetTextSettings();
// Forgets that the settings were read (tests of a fresh process).
void ResetTextSettings();

// Sets the base interval and "$SYSTEM_text_interval" to ms; 0 (nothing
// changed) for a negative value, else 1.
int SetTextInterval(int32_t ms);
int32_t TextBaseInterval();

// 1 when the character code occurs in the bad_start (bad_end) list, stepping
// whole characters; else 0.
int IsBadStartChar(uint32_t code);
int IsBadEndChar(uint32_t code);

}  // namespace orv
