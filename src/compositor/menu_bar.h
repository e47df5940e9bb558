// The optional menu bar: a 460x30 bar under the game window, switched on by
// "メニュー" "enable" = TRUE (any case) in the settings. Start-up loads its
// images from "./Data/ctrl/" (any missing one fails start-up); the bar's
// window shows its background (br.png). Nothing drives the other images.
#pragma once

#include <cstdint>

namespace orv {

// 1 when the bar is off or fully loaded; 0 when it is on and an image is
// missing or cannot be decoded. Leaves the bar's picture and enabled flag in the
// window record for the game window's creation.
int LoadMenuBar();
// Frees the bar's images. 1.
int ReleaseMenuBar();
// The bar's waiting display: animations back to their first frames and the
// wait images placed again (WaitKey calls it). 1.
int ResetMenuBar();

// What LoadMenuBar loaded, for tests.
int MenuBarImageCount();
bool MenuBarEnabled();

}  // namespace orv
