// Screen captures: the scene redrawn into the frame buffer and read back as an
// image ("SCREEN"), and the VIDEO and SCENE captures refreshed as a system
// screen opens, so that its script can show the game's last picture behind it
// (SCENE leaves out the nodes marked "Hideable"). The frame thread holds its
// frames while a capture runs.
#pragma once

#include <cstdint>

namespace orv {

struct Image;

// A width x 576 capture of the whole scene, redrawn under the scene lock and
// read before the lock is let go; column c is frame column
// (c x (0x4000000 / width)) >> 16. While a load is in progress the frame
// buffer is read as it stands. Null for a width of 0 or less.
Image* CaptureScreenImage(int32_t width, bool sceneOnly);

// Redraws the scene and refills an existing image of any size, sampling the
// picture across its width and its rows. The caller holds the scene lock.
// 1, or 0 for an image without pixels or with a size of 0 or less.
int RecaptureScreenImage(Image* image, bool sceneOnly);

// As a system screen opens (the caller holds the scene lock): clears the frame
// buffer, then refills the kept SCENE capture (without hideable nodes) and the
// kept VIDEO capture (every node), making each the first time. 1/0.
int RefreshCaptureImages();

// "SCREEN" of the image loader: CaptureScreenImage(1024, false).
Image* CaptureScreenNow();

}  // namespace orv
