// Payload records a scene node may carry. The records of other subsystems are
// only declared here; their creators make them (with their own deleters) and
// hand them to the node.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "compositor/image.h"
#include "compositor/mask_canvas.h"
#include "scene/action_state.h"

namespace orv {

struct SceneNode;
struct ImageObject;
struct TextObject;
struct SoundChannel;
struct MovieTexture;
struct ProcessObject;
struct CameraRecord;
struct CubeObject;
struct SliderRecord;
struct ClipArea;

// A payload a node either owns (owner == the node) or borrowed from an
// ancestor. When the owner is freed every borrower's copy is cleared.
template <class T>
struct Held {
  std::shared_ptr<T> ptr;
  SceneNode* owner = nullptr;

  T* get() const { return ptr.get(); }
  explicit operator bool() const { return ptr != nullptr; }
  bool OwnedBy(const SceneNode* node) const { return ptr && owner == node; }
  void Reset() {
    ptr.reset();
    owner = nullptr;
  }
};

// The canvas of a mask node: the 1024x576 mask picture, rebuilt from the
// node's mask image and the parent's canvas whenever it is marked changed, and
// read by the blend kernels when the node's descendants are drawn.
struct NodeCanvas {
  MaskCanvas* mask = nullptr;           // owned: pixels, row table, compose state
  std::shared_ptr<ImageObject> sprite;  // the mask picture on the screen (the node's sprite)
  Image picture{};                      // the mask pixels as the kernels read them (a view)

  NodeCanvas() = default;
  ~NodeCanvas();
  NodeCanvas(const NodeCanvas&) = delete;
  NodeCanvas& operator=(const NodeCanvas&) = delete;
};

// Asks for the canvas to be composed again before its next use.
inline void MarkCanvasChanged(NodeCanvas& canvas) {
  if (canvas.mask) canvas.mask->changed = 1;
}

// The action kinds a motion trail follows, in the order of its per-kind words.
enum TrailKind { kTrailMove, kTrailRotate, kTrailZoom, kTrailShake, kTrailKindCount };

struct TrailCopies;  // the copies' positions and geometries (scene/motion_trail.h)
struct TrailCopiesDeleter {
  void operator()(TrailCopies* copies) const;
};

// The motion-trail record of a node.
struct TrailState {
  int32_t active = 0;
  int32_t drawUnder = 0;  // copies drawn before the node (it covers them)
  int32_t copyCount = 0;  // 0..128
  int32_t opacityPerMille = 0;
  int32_t lagMs = 0;      // delay between consecutive copies
  uint32_t clocks[kTrailKindCount] = {};          // last step time per kind
  int32_t remainingLag[kTrailKindCount] = {};     // starts at lagMs
  uint8_t pending[kTrailKindCount] = {};          // copies still behind
  std::unique_ptr<TrailCopies, TrailCopiesDeleter> copies;
};

enum ActionIndex { kFadeAction, kMoveAction, kZoomAction, kRotateAction, kShakeAction, kTransitionAction, kActionCount };

}  // namespace orv
