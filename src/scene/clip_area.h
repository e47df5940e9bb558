// The clip and placement record of a window node, inherited by its subtree.
// One screen clip area, shared by every ROOT node, covers the whole picture.
#pragma once

#include <cstdint>
#include <memory>

#include "compositor/blend_types.h"
#include "compositor/sprite_geometry.h"

namespace orv {

struct SceneNode;

struct ClipArea {
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t boxX = 0, boxY = 0, boxW = 0, boxH = 0;
  int32_t clipX = 0, clipY = 0, clipW = 0, clipH = 0;
  int32_t screenX = 0, screenY = 0, screenW = 0, screenH = 0;
  ClipBox box24{0, 0, 0, 0};  // screenX*3, screenY, screenW*3, screenH
  ClipBox box32{0, 0, 0, 0};  // screenX*4, screenY, screenW*4, screenH
  SpriteGeometry geometry{};
};

// Sets the area's own box and every derived box to x, y, w, h (limited to the
// screen), with an unrotated w x h geometry placed at x, y.
void SetClipAreaBox(ClipArea& area, int32_t x, int32_t y, int32_t w, int32_t h);
// Stores the screen box (the clipped box limited to the screen) and its offsets.
void SetClipScreenBox(ClipArea& area);
// The screen clip area (0,0-1024,576), never freed.
std::shared_ptr<ClipArea> ScreenClipArea();
void ResetScreenClipArea();

}  // namespace orv
