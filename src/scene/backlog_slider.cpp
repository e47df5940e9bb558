// The scrollbar of the backlog: its operations scroll the page by rows, and
// the thumb shows where the page is, track position 0 at the newest row and
// the track's end at the oldest. Dragging, paging beyond the thumb and the
// steps all keep that one orientation.
#include <algorithm>

#include "compositor/image.h"
#include "compositor/image_object.h"
#include "core/cursor_state.h"
#include "core/lock_table.h"
#include "scene/backlog_node.h"
#include "scene/slider.h"
#include "text/backlog_view.h"

namespace orv {

namespace {

SliderRecord* gBound = nullptr;  // the slider bound last, under the scene lock

int32_t ThumbWidth(const SliderRecord& s) { return s.thumb && s.thumb->image ? s.thumb->image->width : 0; }
int32_t ThumbHeight(const SliderRecord& s) { return s.thumb && s.thumb->image ? s.thumb->image->height : 0; }
bool Vertical(const SliderRecord& s) { return s.kind != kSliderHorizontal; }

bool OverThumb(const SliderRecord& s, int32_t x, int32_t y) {
  if (!s.thumb) return false;
  return x >= s.thumb->x && x < int64_t{s.thumb->x} + ThumbWidth(s) && y >= s.thumb->y &&
         y < int64_t{s.thumb->y} + ThumbHeight(s);
}

// The thumb to the page's place on the track.
void PlaceThumb(SliderRecord& s) {
  s.value = static_cast<uint32_t>(BacklogThumbPosition(static_cast<int32_t>(s.max)));
  MoveSliderThumb(s);
}

void ShowHand(SliderRecord& s) {
  s.hover = kSliderHover;
  ChangeCursor(IDC_HAND);
}

template <BacklogScroll Op>
int Step(SliderRecord& s) {
  if (!ScrollBacklog(Op)) return 0;
  PlaceThumb(s);
  if (Op == kBacklogPageUp || Op == kBacklogPageDown) {
    int x = 0, y = 0;
    GetGameCursorPos(x, y);
    if (OverThumb(s, x, y)) ShowHand(s);
  }
  return 1;
}

void Unbind(SliderRecord& s) {
  if (gBound == &s) gBound = nullptr;
}

}  // namespace

void BindBacklogView(SliderRecord& slider) {
  // decrement, increment, previous and next page, to the end and to the start
  slider.steps = {Step<kBacklogLineUp>,   Step<kBacklogLineDown>, Step<kBacklogPageUp>,
                  Step<kBacklogPageDown>, Step<kBacklogToOldest>, Step<kBacklogToNewest>};
  slider.mouse = TrackBacklogScroll;
  slider.release = Unbind;
  gBound = &slider;
  if (BacklogShown()) PlaceThumb(slider);
}

int TrackBacklogScroll(SliderRecord& s, int32_t x, int32_t y, int held) {
  if (!BacklogShown()) return 0;
  const bool over = OverThumb(s, x, y);
  if (!held) {
    if (over) {
      ShowHand(s);
    } else if (s.hover) {
      s.hover = 0;
      ChangeCursor(IDC_ARROW);
    }
    s.dragging = 0;
    return 0;
  }
  SlotLock scene(kSlotScene);
  const bool vertical = Vertical(s);
  const int32_t p = vertical ? y : x;
  if (!s.dragging) {
    if (!over) {
      if (!s.thumb || s.track.empty()) return 0;
      const int32_t thumbAt = vertical ? s.thumb->y : s.thumb->x;
      const int32_t size = vertical ? ThumbHeight(s) : ThumbWidth(s);
      const int32_t low = vertical ? s.minY : s.minX, high = vertical ? s.maxY : s.maxX;
      // Beyond the thumb lie older rows, before it newer ones.
      BacklogScroll op;
      if (p >= int64_t{thumbAt} + size && p < int64_t{high} + size) {
        op = kBacklogPageUp;
      } else if (p >= low && p < thumbAt) {
        op = kBacklogPageDown;
      } else {
        RedrawBacklog();
        return 0;
      }
      if (!ScrollBacklog(op)) return 0;
      PlaceThumb(s);
      if (!OverThumb(s, x, y)) return 1;
      s.dragging = 1;
      return 0;
    }
    ShowHand(s);
    s.dragging = 1;
    s.anchorX = s.anchorY = kUnsetAnchor;
  }
  if (s.anchorX == kUnsetAnchor) {
    // The first move of a drag only notes the pointer.
    s.anchorX = x;
    s.anchorY = y;
    return 1;
  }
  if ((vertical ? s.anchorY : s.anchorX) == p) {
    RedrawBacklog();
    return 1;
  }
  s.anchorX = x;
  s.anchorY = y;
  if (s.track.empty()) return 1;
  const int32_t start = vertical ? s.track.front().y : s.track.front().x;
  const int32_t end = vertical ? s.track.back().y : s.track.back().x;
  const int64_t span = int64_t{end} - start + (vertical ? ThumbHeight(s) : 0);
  const double r = span > 0 ? std::clamp(static_cast<double>(p - start) / static_cast<double>(span), 0.0, 1.0) : 0.0;
  ScrollBacklogToFraction(r);
  PlaceThumb(s);
  s.dragging = 1;
  return 1;
}

}  // namespace orv
