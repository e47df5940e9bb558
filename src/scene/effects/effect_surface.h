// The surface of the effects that filter what lies under their node: an image
// object of the effect area at the node's position with the node's clip,
// owned by the node, drawn by the effect's pixel routine.
#pragma once

#include <cstdint>
#include <memory>

namespace orv {

struct SceneNode;
struct NodeRequest;
struct ImageObject;

// The request's area when both sides lie in 1..kEffectAreaMax.
bool EffectAreaOf(const NodeRequest& request, int32_t* width, int32_t* height);

// A width x height surface: opaque black, or transparent; with the format word
// ImageFormatEffect (drawn without its alpha) unless keepAlpha. Null when it
// cannot be made.
std::shared_ptr<ImageObject> MakeEffectSurface(SceneNode& node, int32_t width, int32_t height, bool transparent,
                                               bool keepAlpha = false);

// Draws the node's sprite as an image node is drawn (through the rule mask
// while a transition runs on it).
int DrawEffectSprite(SceneNode& node);

// The update of effects that have nothing to animate.
int ParkEffectUpdate(SceneNode& node);

}  // namespace orv
