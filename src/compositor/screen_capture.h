// The picture as an image: reads of the frame buffer into capture images, the
// VIDEO and SCENE captures the presenter keeps while system screens run, their
// copies, and the save thumbnail sampled from SCENE. Every capture is an
// opaque image of format 19. The redraws before a capture belong to the scene
// (scene/screen_capture.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

struct Image;

// A new capture image: stride = width, rows = height, (rows + 2) x width
// pixels, format 19, row table built. Null for a size of 0 or less, or one
// too large.
Image* NewCaptureImage(int32_t width, int32_t rows);

// Reads the frame buffer into the image between the presenter's lock and
// unlock: image column c takes frame column (c x (0x4000000 / width)) >> 16;
// image row r takes frame row r, or with sampleRows frame row
// (r x (0x2400000 / rows)) >> 16. Every pixel gets alpha 255. 0 for an image
// without pixels or with a size of 0 or less.
int ReadFrameIntoImage(Image* image, bool sampleRows);

// The captures kept for system screens. The caller holds the scene lock.
enum class KeptCapture { kVideo, kScene };
Image* KeptCaptureImage(KeptCapture which);
// Keeps image (the presenter owns it from now on); a different image kept
// before is released.
void KeepCaptureImage(KeptCapture which, Image* image);
// Releases both (the presenter's release step).
void ReleaseKeptCaptures();

// A copy of a kept capture (format 19) for the caller; null when none is kept
// or the copy cannot be made. Reads it under the scene lock.
Image* CopyKeptCapture(KeptCapture which);
Image* CopyVideoCapture();
Image* CopySceneCapture();

// The save thumbnail: a w x h capture sampled from SCENE (row r from SCENE
// row (r x (0x2400000 / h)) >> 16, column c from (c x (0x4000000 / w)) >> 16),
// alpha 255, read under the scene lock. Null when w or h is 0 or less, w is
// over 1024, h over 576, or no SCENE capture was kept yet.
Image* CaptureThumbnail(int32_t w, int32_t h);

// WriteImage: the image "SCREEN" (a capture of the picture now) written as a
// KVSI raw image to a file the script named, which must lie inside the game
// or save folder (core/write_path.h). 1 when the whole file was written, else
// 0 (nothing written).
int32_t WriteScreenImage(std::string_view fileName);

}  // namespace orv
