// The clip and placement record of a window node, inherited by its subtree.
// One screen clip area, shared by every ROOT node, covers the whole picture.
#pragma once

#include <cstdint>
#include <memory>

namespace orv {

struct SceneNode;

inline constexpr int kScreenWidth = 1024;
inline constexpr int kScreenHeight = 576;

struct ClipGeometry {
  int32_t cornerX[4] = {0, 0, 0, 0};
  int32_t cornerY[4] = {0, 0, 0, 0};
  int32_t angle[3] = {0, 0, 0};
  int32_t scaleX = 1000, scaleY = 1000;  // per mille
};

struct ClipArea {
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t boxX = 0, boxY = 0, boxW = 0, boxH = 0;
  int32_t clipX = 0, clipY = 0, clipW = 0, clipH = 0;
  int32_t screenX = 0, screenY = 0, screenW = 0, screenH = 0;
  int32_t offset3[4] = {0, 0, 0, 0};  // screenX*3, screenY, screenW*3, screenH
  int32_t offset4[4] = {0, 0, 0, 0};  // screenX*4, screenY, screenW*4, screenH
  ClipGeometry geometry;
};

// Sets every box of the area to x, y, w, h (limited to the screen) and the
// precomputed offsets.
void SetClipAreaBox(ClipArea& area, int32_t x, int32_t y, int32_t w, int32_t h);
// The screen clip area (0,0-1024,576), never freed.
std::shared_ptr<ClipArea> ScreenClipArea();
void ResetScreenClipArea();

}  // namespace orv
