// Sliders: a thumb image that slides along a straight track between two
// points. The value is the index of the track point under the thumb. Keys,
// the wheel and Request verbs step it through seven operations, the pointer
// drags it or pages along the track, and the backlog view can put its own
// scroll operations in their place.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/point_raster.h"

namespace orv {

struct SceneNode;
struct ImageObject;
struct SliderRecord;

inline constexpr uint16_t kSliderHorizontal = 0x1001;
inline constexpr uint16_t kSliderVertical = 0x1002;
inline constexpr int32_t kSliderHover = 0x10;
inline constexpr int32_t kUnsetAnchor = -32768;
inline constexpr int kMaxTrackPoints = 16000;

enum SliderOp { kSliderDecrement, kSliderIncrement, kSliderPrevPage, kSliderNextPage, kSliderToEnd, kSliderToStart };
inline constexpr int kSliderStepOps = 6;

// A stepping operation: 1 when the thumb moved.
using SliderStep = int (*)(SliderRecord& slider);
// The mouse operation: the pointer at x, y (game coordinates), the button
// state; 1 when the thumb moved or the drag goes on.
using SliderMouse = int (*)(SliderRecord& slider, int32_t x, int32_t y, int buttonDown);

struct SliderRecord {
  uint16_t kind = kSliderVertical;
  int32_t hover = 0;
  int32_t active = 0;
  int32_t dragging = 0;
  int32_t anchorX = kUnsetAnchor, anchorY = kUnsetAnchor;
  uint32_t max = 0;
  uint32_t value = 0;
  int32_t speed = 1;
  int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
  std::vector<RasterPoint> track;  // max + 1 points
  std::shared_ptr<ImageObject> thumb;  // the node's sprite
  SceneNode* node = nullptr;
  std::array<SliderStep, kSliderStepOps> steps{};
  SliderMouse mouse = nullptr;
  // Set when another view (the backlog) took the operations over; it is told
  // when the slider goes away.
  void (*release)(SliderRecord& slider) = nullptr;

  SliderRecord() = default;
  SliderRecord(const SliderRecord&) = delete;
  SliderRecord& operator=(const SliderRecord&) = delete;
  ~SliderRecord() {
    if (release) release(*this);
  }
};

// Fills the track with the straight line from (x1, y1) to (x2, y2), both end
// points included (identical points give one point), cut at kMaxTrackPoints;
// sets the bounding box and max. The value is clamped to the new max.
void BuildSliderTrack(SliderRecord& slider, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Installs the slider's own operations.
void InstallSliderOperations(SliderRecord& slider);
// Puts the thumb on track point value (clamped to max): the old and new areas
// are marked dirty and the spans rebuilt. The caller holds the scene lock.
void MoveSliderThumb(SliderRecord& slider);
// Runs a stepping operation with the slider marked active for the call.
int RunSliderStep(SliderRecord& slider, SliderOp op, bool forceActive);

// value / max, 0 for a track of one point.
double SliderFraction(const SliderRecord& slider);

// The slider's own operations (exported for the views that chain to them).
int SliderDecrement(SliderRecord& slider);
int SliderIncrement(SliderRecord& slider);
int SliderPrevPage(SliderRecord& slider);
int SliderNextPage(SliderRecord& slider);
int SliderToEnd(SliderRecord& slider);
int SliderToStart(SliderRecord& slider);
int SliderMouseOperation(SliderRecord& slider, int32_t x, int32_t y, int buttonDown);

// "HORIZON..." (longer than six characters) gives a horizontal slider.
uint16_t SliderKindOf(std::string_view kindWord);

// Scrollbar nodes (CreateScrollbar): a thumb on a straight track. The node
// owns the thumb on success; on failure the caller keeps it.
int CreateScrollbarNode(int32_t ownerKey, std::string_view scope, std::string_view commandText,
                        std::string_view path, int32_t priority, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        int32_t startPerMille, std::string_view kindWord, ImageObject* thumb);

// SetScrollbar: binds the matching nodes' sliders to the target node: a
// backlog page takes their operations over (through the hook below); the
// target itself becomes active. 0 for an empty pattern.
int SetNodesScrollbar(std::string_view pattern, int32_t ownerKey, std::string_view targetPath);
// SetScrollSpeed: the step of every matching slider.
int SetNodesScrollSpeed(std::string_view pattern, int32_t ownerKey, int32_t speed);
// ScrollbarValue: value / max of the first node at path, over every tree,
// that has a slider; 0 when there is none. Takes the scene lock.
double GetScrollbarValue(std::string_view path);

// The backlog view installs this: it puts its scroll operations into the
// slider, keeps a reference to it and sets slider.release. Empty: a backlog
// target binds nothing.
struct SliderHooks {
  void (*bindBacklogView)(SliderRecord& slider) = nullptr;
};
SliderHooks& GetSliderHooks();

}  // namespace orv
