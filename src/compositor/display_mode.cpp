/*
 * Keeps an atomic flag for the 4:3 layout; toggling it also marks the device lost, which makes
 * RecoverLostDevice remake the display's textures on its next call.
 */
#include "compositor/display_mode.h"

#include <atomic>

#include "compositor/d3d_device_steps.h"
#include "platform/sdl_window.h"

namespace orv {

namespace {
std::atomic<int32_t> g_displayModeChanged{0};
}  // namespace

int DisplayMode_Init() {
  g_displayModeChanged.store(0);
  return 1;
}

int DisplayMode_Toggle() {
  MarkDeviceLost();
  g_displayModeChanged.store(g_displayModeChanged.load() != 0 ? 0 : 1);
  return 1;
}

int DisplayMode_DesktopBits() {
  int bits = SdlDesktopBitsPerPixel();
  return bits > 0 ? bits : 32;
}

bool DisplayModeChanged() { return g_displayModeChanged.load() != 0; }

}  // namespace orv
