// Payload records a scene node may carry. The records of other subsystems are
// only declared here; their creators make them (with their own deleters) and
// hand them to the node.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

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

// The 1024x576 mask picture of a mask node: rebuilt from the node's mask image
// and the parent's canvas whenever `changed` is set.
struct NodeCanvas {
  std::shared_ptr<ImageObject> sprite;
  int32_t changed = 0;
};

// The motion-trail record of a node.
struct TrailState {
  int32_t active = 0;
  int32_t drawFirst = 0;
  uint32_t clocks[3] = {0, 0, 0};
  std::vector<uint8_t> buffer;
};

enum ActionIndex { kFadeAction, kMoveAction, kZoomAction, kRotateAction, kShakeAction, kTransitionAction, kActionCount };

}  // namespace orv
