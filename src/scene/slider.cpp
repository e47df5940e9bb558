/*
 * Turns steps, pages and pointer positions into an index on a list of track points and puts the
 * thumb there. The steps and the mouse operation change the value through MoveTo, which clamps it
 * and calls MoveSliderThumb only when it differs. The steps need the slider to be active, while
 * the mouse operation does not. Build the track first: max and the bounding box come from it, and
 * both clamping and pointer conversion rely on them.
 */
#include "scene/slider.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "compositor/image.h"
#include "compositor/image_object.h"
#include "compositor/sprite_geometry.h"
#include "core/cursor_state.h"
#include "scene/button_hit_test.h"
#include "scene/scene_draw.h"
#include "scene/scene_node.h"

namespace orv {

namespace {

SliderHooks sliderHooks;

// Without a thumb image the size is 0, so the pointer can't be over the thumb.
int32_t ThumbWidth(const SliderRecord& s) { return s.thumb && s.thumb->image ? s.thumb->image->width : 0; }
int32_t ThumbHeight(const SliderRecord& s) { return s.thumb && s.thumb->image ? s.thumb->image->height : 0; }

bool PointerOverThumb(const SliderRecord& s, int32_t x, int32_t y) {
  if (!s.thumb) return false;
  // The left and top edges count as inside, the right and bottom ones don't. The sums are 64-bit
  // so that a large coordinate can't overflow.
  return x >= s.thumb->x && x < int64_t{s.thumb->x} + ThumbWidth(s) && y >= s.thumb->y &&
         y < int64_t{s.thumb->y} + ThumbHeight(s);
}

// Sets the value; 1 when it changed (the thumb is moved then).
int MoveTo(SliderRecord& s, uint32_t value) {
  value = std::min(value, s.max);
  // An unchanged value stops here, so nothing is marked dirty for it.
  if (value == s.value) return 0;
  s.value = value;
  MoveSliderThumb(s);
  return 1;
}

void TakeHover(SliderRecord& s) {
  if (s.hover) return;
  s.hover = kSliderHover;
  ChangeCursor(IDC_HAND);
  if (s.node) SetHoveredButton(s.node);
}

void DropHover(SliderRecord& s) {
  // Only the hover that TakeHover set is dropped; another value stays, and so does its cursor.
  if (s.hover != kSliderHover) return;
  s.hover = 0;
  ChangeCursor(IDC_ARROW);
  ClearHoveredButton();
}

// A page is 5 % of the range, and at least one point so that paging along a
// short track still reaches the pointer.
uint32_t PageStep(const SliderRecord& s) {
  // With max 400 a page is 20 points; with max 9 the 0.45 rounds to 0 and becomes 1.
  const double step = std::round(s.max * 0.05);
  return step < 1.0 ? 1u : static_cast<uint32_t>(step);
}

// After a page move the pointer may have come to rest over the thumb.
void HoverAfterPage(SliderRecord& s) {
  int x = 0, y = 0;
  GetGameCursorPos(x, y);
  if (PointerOverThumb(s, x, y) && s.hover == 0) TakeHover(s);
}

// Where along the track the pointer stands: the value that puts the thumb
// under it.
uint32_t ValueAt(const SliderRecord& s, int32_t pos, int32_t low, int32_t high, int32_t thumbSize) {
  // The range is longer than the track by the thumb's size, so the pointer stays within the thumb.
  // With low 100, high 300, a thumb of 20 and max 200, position 210 gives 200 x 110 / 220 = 100;
  // on a straight horizontal track that is x 200, with the thumb covering 200 to 219.
  const int64_t end = int64_t{high} + thumbSize;
  if (pos <= low) return 0;
  if (pos >= end) return s.max;
  const int64_t range = end - low;
  if (range <= 0) return 0;
  const double v = std::round(static_cast<double>(s.max) * static_cast<double>(pos - low) / static_cast<double>(range));
  return std::min<uint32_t>(s.max, static_cast<uint32_t>(std::max(0.0, v)));
}

}  // namespace

SliderHooks& GetSliderHooks() { return sliderHooks; }

uint16_t SliderKindOf(std::string_view kindWord) {
  return kindWord.size() > 6 && kindWord.substr(0, 7) == "HORIZON" ? kSliderHorizontal : kSliderVertical;
}

void BuildSliderTrack(SliderRecord& s, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // Filled to full length as room for the raster routine, then cut to the points in use.
  s.track.assign(kMaxTrackPoints, RasterPoint{kUnsetAnchor, kUnsetAnchor, kUnsetAnchor});
  int count = RasterLine3D(s.track.data(), kMaxTrackPoints, x1, y1, 0, x2, y2, 0);
  // The end point belongs to the track as it does to a move.
  if (count < kMaxTrackPoints) s.track[count++] = RasterPoint{x2, y2, 0};
  s.track.resize(count);
  s.minX = std::min(x1, x2);
  s.maxX = std::max(x1, x2);
  s.minY = std::min(y1, y2);
  s.maxY = std::max(y1, y2);
  // The end point added above makes count at least 1, so this can't wrap below zero.
  s.max = static_cast<uint32_t>(count - 1);
  s.value = std::min(s.value, s.max);
}

void InstallSliderOperations(SliderRecord& s) {
  // The order must match SliderOp, since RunSliderStep uses that value as the index.
  s.steps = {SliderDecrement, SliderIncrement, SliderPrevPage, SliderNextPage, SliderToEnd, SliderToStart};
  s.mouse = SliderMouseOperation;
}

void MoveSliderThumb(SliderRecord& s) {
  ImageObject* thumb = s.thumb.get();
  if (!thumb || s.track.empty()) return;
  s.value = std::min<uint32_t>(s.value, static_cast<uint32_t>(s.track.size() - 1));
  // Marked before the coordinates change, while the node still stands at its old place; the second
  // call covers the new one.
  if (s.node) MarkNodeDirty(*s.node);
  const RasterPoint& p = s.track[s.value];
  // Only the coordinate along the slider's kind follows the track; the other stays as it was.
  if (s.kind == kSliderHorizontal) {
    thumb->x = p.x;
  } else {
    thumb->y = p.y;
  }
  UpdateSpriteTransform(thumb->geometry, nullptr, kScreenRows, thumb->x, thumb->y);
  if (s.node) MarkNodeDirty(*s.node);
}

// Forcing lets a click page a slider that isn't active. The old state is put back afterwards, so
// the click doesn't leave it active for later steps.
int RunSliderStep(SliderRecord& s, SliderOp op, bool forceActive) {
  SliderStep step = s.steps[op];
  if (!step) return 0;
  const int32_t wasActive = s.active;
  if (forceActive) s.active = 1;
  const int moved = step(s);
  if (forceActive) s.active = wasActive;
  return moved;
}

double SliderFraction(const SliderRecord& s) {
  if (s.max == 0) return 0.0;
  return static_cast<double>(std::min(s.value, s.max)) / static_cast<double>(s.max);
}

int SliderIncrement(SliderRecord& s) {
  if (!s.active || s.value >= s.max) return 0;
  // Added in 64 bits so that a high speed can't wrap past max; a negative speed counts as 0.
  const uint64_t next = uint64_t{s.value} + static_cast<uint64_t>(std::max(0, s.speed));
  return MoveTo(s, static_cast<uint32_t>(std::min<uint64_t>(s.max, next)));
}

int SliderDecrement(SliderRecord& s) {
  if (!s.active || s.value == 0) return 0;
  const uint32_t step = static_cast<uint32_t>(std::max(0, s.speed));
  // Compared before subtracting because the values are unsigned: value 3 with step 5 gives 0
  // instead of wrapping.
  return MoveTo(s, s.value > step ? s.value - step : 0);
}

int SliderNextPage(SliderRecord& s) {
  if (!s.active) return 0;
  const int moved = MoveTo(s, static_cast<uint32_t>(std::min<uint64_t>(s.max, uint64_t{s.value} + PageStep(s))));
  if (moved) HoverAfterPage(s);
  return moved;
}

int SliderPrevPage(SliderRecord& s) {
  if (!s.active) return 0;
  const uint32_t step = PageStep(s);
  const int moved = MoveTo(s, s.value > step ? s.value - step : 0);
  if (moved) HoverAfterPage(s);
  return moved;
}

int SliderToEnd(SliderRecord& s) { return s.active ? MoveTo(s, s.max) : 0; }
int SliderToStart(SliderRecord& s) { return s.active ? MoveTo(s, 0) : 0; }

// With the button up it only updates the hover and ends a drag. A press beside the thumb pages
// towards the pointer, and a press on the thumb, or a drag under way, sets the value from the
// pointer.
int SliderMouseOperation(SliderRecord& s, int32_t x, int32_t y, int buttonDown) {
  const bool over = PointerOverThumb(s, x, y);
  const bool horizontal = s.kind == kSliderHorizontal;
  if (!buttonDown) {
    if (!over) {
      DropHover(s);
    } else {
      TakeHover(s);
    }
    s.dragging = 0;
    return 0;
  }
  // A drag goes on even when the pointer leaves the thumb, until a call with the button up.
  if (!over && !s.dragging) {
    DropHover(s);
    if (!s.thumb) return 0;
    const int32_t pos = horizontal ? x : y;
    const int32_t across = horizontal ? y : x;
    const int32_t thumbPos = horizontal ? s.thumb->x : s.thumb->y;
    const int32_t acrossPos = horizontal ? s.thumb->y : s.thumb->x;
    const int32_t size = horizontal ? ThumbWidth(s) : ThumbHeight(s);
    const int32_t acrossSize = horizontal ? ThumbHeight(s) : ThumbWidth(s);
    const int32_t low = horizontal ? s.minX : s.minY;
    const int32_t high = horizontal ? s.maxX : s.maxY;
    // Across the track, the press has to fall within the thumb's own extent.
    if (across < acrossPos || across >= int64_t{acrossPos} + acrossSize) return 0;
    SliderOp op;
    if (pos >= low && pos < thumbPos) {
      // At its last point the thumb still covers size more pixels, so the far limit is high +
      // size: 320 for high 300 and a thumb of 20.
      op = kSliderPrevPage;
    } else if (pos >= int64_t{thumbPos} + size && pos < int64_t{high} + size) {
      op = kSliderNextPage;
    } else {
      return 0;
    }
    RunSliderStep(s, op, true);
    // Once a page has brought the thumb under the pointer, the press becomes a drag and the next
    // call follows the pointer.
    if (PointerOverThumb(s, x, y)) {
      s.dragging = 1;
      return 0;
    }
    return 1;
  }
  TakeHover(s);
  if (horizontal) {
    MoveTo(s, ValueAt(s, x, s.minX, s.maxX, ThumbWidth(s)));
  } else {
    MoveTo(s, ValueAt(s, y, s.minY, s.maxY, ThumbHeight(s)));
  }
  s.dragging = 1;
  return 1;
}

}  // namespace orv
