/*
 * Turns a pair of position texts into node coordinates, one axis at a time. ParsePosition picks a
 * reference box and the node's size, upper-cases the texts and runs ParseAxis with the table of
 * each axis. ParseAxis tries a plain integer, then the "@" and "#" forms, then the keywords.
 * Results go to the node only after both axes have parsed.
 */
#include "scene/parse_position.h"

#include <cmath>
#include <string>

#include "core/saturating.h"
#include "core/text_helpers.h"
#include "scene/clip_area.h"
#include "scene/scene_node.h"

namespace orv {

namespace {

constexpr size_t kPositionTextMax = 512;

struct Box {
  int32_t x, y, w, h;
};

// One axis: the screen extent and the keywords of that axis.
struct Axis {
  int32_t screen;     // 1024 or 576
  const char* centre; // "CENTER" or "MIDDLE"
  const char* in0;    // INLEFT / INTOP
  const char* in1;    // INRIGHT / INBOTTOM
  const char* out0;
  const char* out1;
  const char* on0;
  const char* on1;
};

const Axis kAxisX{1024, "CENTER", "INLEFT", "INRIGHT", "OUTLEFT", "OUTRIGHT", "ONLEFT", "ONRIGHT"};
const Axis kAxisY{576, "MIDDLE", "INTOP", "INBOTTOM", "OUTTOP", "OUTBOTTOM", "ONTOP", "ONBOTTOM"};

// The keyword followed by the end, a tab or a space.
bool IsKeyword(std::string_view text, std::string_view word) {
  if (text.substr(0, word.size()) != word) return false;
  return text.size() == word.size() || text[word.size()] == ' ' || text[word.size()] == '\t';
}

enum class Unit { None, Percent, Pixels, Other };

// After "@" or "#": digits and signs are stepped over and the first "%" or
// "P" gives the unit; any other character leaves the coordinate alone.
Unit ScanUnit(std::string_view rest) {
  // For "-50%" the sign and digits are skipped and "%" gives Percent. Only a capital "P" matches,
  // which works because ParsePosition has upper-cased the text.
  for (char c : rest) {
    if ((c >= '0' && c <= '9') || c == '+' || c == '-') continue;
    if (c == '%') return Unit::Percent;
    if (c == 'P') return Unit::Pixels;
    return Unit::Other;
  }
  return Unit::None;
}

int32_t PercentOf(int32_t number, int32_t extent) {
  // 25 percent of the width 1024 gives 256.
  return DoubleToInt32(static_cast<double>(number) / 100.0 * extent);
}

// Applies one text to the coordinate; false when the form is refused. The
// sums are taken in 64 bits and stop at the ends of the int32 range.
bool ParseAxis(const std::string& text, const Axis& axis, int32_t& coordinate, int64_t parentCoord, int64_t size,
               int64_t refCoord, int64_t refSize, bool hasSprite) {
  const int64_t half = size >> 1;
  int64_t coord = coordinate;
  // A plain integer moves the node from where it stands: with x at 100, "-20" gives 80.
  if (IsIntegerText(text)) {
    coordinate = ClampToInt32(coord + TextToInt32(text));
    return true;
  }
  if (!text.empty() && (text[0] == '@' || text[0] == '#')) {
    const std::string_view rest = std::string_view(text).substr(1);
    // Needs a real image; a size taken from a clip area is not enough.
    if (text[0] == '#' && !hasSprite) return false;
    const int64_t number = TextToInt32(rest);
    const Unit unit = ScanUnit(rest);
    if (text[0] == '@') {
      // Without a unit the number counts from the parent: "@30" under a parent at 200 gives 230.
      // With a unit it is added to the current coordinate, so on the x axis "@25%" adds 256 and
      // "@30P" adds 30.
      if (unit == Unit::None && IsIntegerText(rest)) coord = number + parentCoord;
      else if (unit == Unit::Percent) coord += PercentOf(static_cast<int32_t>(number), axis.screen);
      else if (unit == Unit::Pixels) coord += number;
    } else if (unit == Unit::Percent) {
      // Counts from the centred position: for an image 200 wide, "#0%" gives 0 - 100 + 512 = 412
      // and "#25%" gives 668.
      coord = PercentOf(static_cast<int32_t>(number), axis.screen) - half + (axis.screen >> 1);
    } else if (unit == Unit::Pixels) {
      coord = number - half + (axis.screen >> 1);
    }
    coordinate = ClampToInt32(coord);
    return true;
  }
  // The centre keyword uses the screen, the others the reference box or the parent. With a box at
  // 100, 400 wide, and a node 50 wide, INRIGHT gives 450, ONRIGHT 475 and OUTRIGHT 500, while
  // CENTER gives 487.
  if (IsKeyword(text, axis.centre)) coord = (axis.screen >> 1) - half;
  else if (IsKeyword(text, axis.in0)) coord = refCoord;
  else if (IsKeyword(text, axis.in1)) coord = refCoord + refSize - size;
  else if (IsKeyword(text, "INHERIT")) coord = parentCoord + (refSize >> 1) - half;
  else if (IsKeyword(text, axis.out0)) coord = refCoord - size;
  else if (IsKeyword(text, axis.out1)) coord = refCoord + refSize;
  else if (IsKeyword(text, axis.on0)) coord = refCoord - half;
  else if (IsKeyword(text, axis.on1)) coord = refCoord + refSize - half;
  else return false;
  coordinate = ClampToInt32(coord);
  return true;
}

}  // namespace

int ParsePosition(std::string_view xText, std::string_view yText, SceneNode& node) {
  if (xText.size() >= kPositionTextMax || yText.size() >= kPositionTextMax) return 0;
  const SceneNode* parent = node.parent;
  Box ref{0, 0, 1024, 576};
  int32_t parentW = 0, parentH = 0;
  // The parent's image comes first, then the clip area of a parent that passes on its position;
  // otherwise the screen box set above stays.
  if (parent && SpriteImageSize(parent->sprite.get(), parentW, parentH)) {
    ref = {parent->x, parent->y, parentW, parentH};
  } else if (parent && parent->inheritPosition && parent->clipArea) {
    const ClipArea& area = *parent->clipArea.get();
    ref = {area.x, area.y, area.width, area.height};
  }
  int32_t width = 0, height = 0;
  const bool hasSprite = SpriteImageSize(node.sprite.get(), width, height);
  // The clip area lends its size for alignment, but hasSprite stays false. With neither, the size
  // is 0 and the node is aligned as a point.
  if (!hasSprite && node.clipArea) {
    width = node.clipArea.get()->width;
    height = node.clipArea.get()->height;
  }
  std::string upperX(xText), upperY(yText);
  ToUpperAscii(upperX);
  ToUpperAscii(upperY);
  const int32_t parentX = parent ? parent->x : 0, parentY = parent ? parent->y : 0;
  // Both axes work on copies, so a refused y text does not leave a changed x behind.
  int32_t x = node.x, y = node.y;
  if (!ParseAxis(upperX, kAxisX, x, parentX, width, ref.x, ref.w, hasSprite)) return 0;
  if (!ParseAxis(upperY, kAxisY, y, parentY, height, ref.y, ref.h, hasSprite)) return 0;
  node.x = x;
  node.y = y;
  const bool inherit = parent && parent->inheritPosition;
  node.parentOffsetX = inherit ? parentX : 0;
  node.parentOffsetY = inherit ? parentY : 0;
  return 1;
}

}  // namespace orv
