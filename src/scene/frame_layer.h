// The frame layer: a full-screen animation of up to 64 images, or one movie,
// that replaces the whole scene while skip mode shows its express animation.
// While it holds a frame the render pass draws only the layer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace orv {

struct ImageObject;
struct MovieTexture;

inline constexpr int kFrameLayerMaxSprites = 64;

// Replaces the layer with the movie, whose image is then the only sprite, or
// else with the sprites (taken over, up to the first null or 64; the rest, and
// all of them when a movie is given, are freed). With neither the layer is
// cleared: the whole screen is marked dirty and, when something was released,
// the cleared frame buffer is presented. 1 when a layer was set, 0 when it was
// cleared.
int SetFrameLayer(const std::vector<ImageObject*>& sprites, std::shared_ptr<MovieTexture> movie = nullptr);
// Update pass: half a frame per pass while "$SYSTEM_express_skip_animation_fps"
// is 0, else one frame per pass that comes at least that many ms after the
// last one; loops.
void AdvanceFrameLayer();
// True while the sprite of the current index exists.
bool FrameLayerActive();
// Render pass, before it looks at the dirty rectangle: the layer movie converts
// the frame that is due into its image; a new frame marks the whole screen
// dirty. 1 on a new frame, 0 otherwise (also without a movie).
int PullFrameLayerMovie();
// Render pass (frame buffer locked): draws the current sprite, clipped to the
// dirty rectangle.
void DrawFrameLayer();
// Frees the layer's sprites and movie without drawing (the scene engine stops).
void ReleaseFrameLayer();

// The current frame index and the number of sprites (tests).
int32_t FrameLayerIndex();
int32_t FrameLayerSize();

}  // namespace orv
