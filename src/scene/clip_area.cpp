/*
 * Derives the boxes of a clip area from one wanted box, which may reach past the screen.
 * SetClipAreaBox stores that box, has SetClipScreenBox cut it to the screen and then rebuilds the
 * geometry. The shared screen area starts out all zero and covers the picture only once
 * ResetScreenClipArea has run.
 */
#include "scene/clip_area.h"

#include <algorithm>

#include "core/saturating.h"

namespace orv {

void SetClipScreenBox(ClipArea& area) {
  // An area wholly off screen keeps an empty box at the screen's edge.
  int32_t left = std::clamp(area.clipX, 0, kScreenWidth), top = std::clamp(area.clipY, 0, kScreenRows);
  // With clipX -20 and clipW 100, left is 0 and right 80, so 80 columns remain. The saturating sum
  // keeps a huge width from wrapping round to a negative edge.
  int32_t right = std::min(kScreenWidth, SaturatingAdd(area.clipX, std::max(0, area.clipW)));
  int32_t bottom = std::min(kScreenRows, SaturatingAdd(area.clipY, std::max(0, area.clipH)));
  area.screenX = left;
  area.screenY = top;
  area.screenW = std::max(0, right - left);
  area.screenH = std::max(0, bottom - top);
  area.box24 = {area.screenX * 3, area.screenY, area.screenW * 3, area.screenH};
  area.box32 = {area.screenX * 4, area.screenY, area.screenW * 4, area.screenH};
}

void SetClipAreaBox(ClipArea& area, int32_t x, int32_t y, int32_t w, int32_t h) {
  area.x = area.boxX = area.clipX = x;
  area.y = area.boxY = area.clipY = y;
  area.width = area.boxW = area.clipW = w;
  area.height = area.boxH = area.clipH = h;
  SetClipScreenBox(area);
  InitGeometry(w, h, &area.geometry);
  UpdateSpriteTransform(&area.geometry, nullptr, kScreenRows, x, y);
}

std::shared_ptr<ClipArea> ScreenClipArea() {
  static ClipArea* screen = new ClipArea();  // never freed: roots point at it for the whole run
  static std::shared_ptr<ClipArea> shared(screen, [](ClipArea*) {});
  return shared;
}

void ResetScreenClipArea() { SetClipAreaBox(*ScreenClipArea(), 0, 0, kScreenWidth, kScreenRows); }

}  // namespace orv
