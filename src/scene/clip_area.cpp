#include "scene/clip_area.h"

#include <algorithm>

namespace orv {

void SetClipAreaBox(ClipArea& area, int32_t x, int32_t y, int32_t w, int32_t h) {
  area.x = area.boxX = area.clipX = x;
  area.y = area.boxY = area.clipY = y;
  area.width = area.boxW = area.clipW = w;
  area.height = area.boxH = area.clipH = h;
  area.screenX = std::max(0, x);
  area.screenY = std::max(0, y);
  area.screenW = std::min(w, kScreenWidth - area.screenX);
  area.screenH = std::min(h, kScreenHeight - area.screenY);
  area.offset3[0] = area.screenX * 3;
  area.offset3[1] = area.screenY;
  area.offset3[2] = area.screenW * 3;
  area.offset3[3] = area.screenH;
  area.offset4[0] = area.screenX * 4;
  area.offset4[1] = area.screenY;
  area.offset4[2] = area.screenW * 4;
  area.offset4[3] = area.screenH;
  area.geometry = ClipGeometry{};
  area.geometry.cornerX[0] = area.geometry.cornerX[3] = x;
  area.geometry.cornerX[1] = area.geometry.cornerX[2] = x + w;
  area.geometry.cornerY[0] = area.geometry.cornerY[1] = y;
  area.geometry.cornerY[2] = area.geometry.cornerY[3] = y + h;
}

std::shared_ptr<ClipArea> ScreenClipArea() {
  static ClipArea screen;
  static std::shared_ptr<ClipArea> shared(&screen, [](ClipArea*) {});
  return shared;
}

void ResetScreenClipArea() { SetClipAreaBox(*ScreenClipArea(), 0, 0, kScreenWidth, kScreenHeight); }

}  // namespace orv
