// The picture a load shows while it replaces the running game: the image named
// by "#SYSTEM_loading_image", faded in before the game is torn down and out
// once the saved one stands. The frames do not reach the screen while a load
// runs (engine states 513 and 514), so each step here presents itself.
#pragma once

#include <cstdint>
#include <memory>

#include "compositor/blend_types.h"

namespace orv {

struct ImageObject;

struct LoadingImage {
  LoadingImage() = default;
  LoadingImage(const LoadingImage&) = delete;
  LoadingImage& operator=(const LoadingImage&) = delete;
  ~LoadingImage();

  ImageObject* object = nullptr;
  // Where the image may draw: the whole width of the surface, the picture's
  // height (in bytes per row for 24- and 32-bit targets).
  ClipBox clip24{0, 0, 3072, 576};
  ClipBox clip32{0, 0, 4096, 576};
};

// The image of "#SYSTEM_loading_image", its top-left corner at
// ("#SYSTEM_loading_image_x", "#SYSTEM_loading_image_y"), each of which
// defaults to centring the image on the screen. Null when the variable is
// missing or names no image that loads.
std::unique_ptr<LoadingImage> LoadLoadingImage();

// One step of a fade: the image's box is marked dirty, the frame cleared, the
// image drawn at the opacity and the frame presented whatever the engine
// state; then the frame is paced (not in skip mode) and the step sleeps 16 ms.
void PresentLoadingStep(LoadingImage& image, uint8_t opacity);

// Clears the frame and presents the whole screen.
void PresentClearedScreen();

}  // namespace orv
