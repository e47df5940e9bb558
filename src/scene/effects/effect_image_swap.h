// Mosaic and Ripple draw into a copy of the node's image: the sprite shows the
// copy (not owning it) while the effect keeps the node's own image as its
// source, and gets that image back, with the ownership it had, when the effect
// ends.
#pragma once

#include <cstdint>

namespace orv {

struct SceneNode;
struct Image;

struct SwappedImage {
  Image* source = nullptr;
  int32_t sourceOwned = 0;  // the sprite owned the source
  Image* output = nullptr;  // owned by the effect
};

// Makes the sprite's image the node's own (copy-on-write), then shows a copy of
// it. False, with nothing changed but the copy-on-write, when the node has no
// sprite image or the copy cannot be made.
bool ShowImageCopy(SceneNode& node, SwappedImage& swap);
// Gives the sprite its source back when it still shows the output (else frees
// an owned source), and frees the output.
void GiveImageBack(SceneNode& node, SwappedImage& swap);
// True while the sprite shows the effect's output.
bool ShowsOutput(const SceneNode& node, const SwappedImage& swap);

}  // namespace orv
