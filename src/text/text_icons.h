// The frame lists of the three text-wait icons (line, page, auto), read from
// the "アイコン" section at program start and replaced when a script assigns
// "$SYSTEM_text_icon_page", "_line" or "_auto". A list is shared-owned and
// replaced whole, so a list being drawn lives until the drawing ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "compositor/blend_types.h"

namespace orv {

struct ImageObject;

enum TextIconKind : int32_t { WaitKindPage = 1, WaitKindLine = 2, WaitKindAuto = 3 };

struct IconFrameList {
  // The rectangle every frame of the icon is bound to (through its clip
  // pointers); the wait icon writes each frame's blit rectangle there.
  ClipBox scratch{};
  std::vector<std::shared_ptr<ImageObject>> frames;
};

// Program-start step: reads the three keys of the section; 0 when the
// settings file cannot be read (the icons then have no frames), else 1.
int LoadTextIcons();
// Rebuilds one icon's list from its variable; 0 (nothing changed) when the
// variable's text is empty or the kind unknown.
int ReloadTextIcon(int32_t kind);
// The icon's current list (never null; possibly without frames).
std::shared_ptr<const IconFrameList> GetTextIconFrames(int32_t kind);
// Shutdown: lets every list go. Returns 1.
int ReleaseTextIcons();

// A list built from a "pattern#count" value.
std::shared_ptr<IconFrameList> BuildIconFrames(std::string_view value);

}  // namespace orv
