/*
 * Turns the picture into images: frame buffer pixels or a kept capture are sampled row by row
 * through SampleRow, which forces alpha to 255. Two slots own the kept captures; KeepCaptureImage
 * fills them, ReleaseKeptCaptures empties them, and the copies and the thumbnail read them under
 * the scene lock. WriteScreenImage goes another way: it loads an image by name and hands it to the
 * raw image writer.
 */
#include "compositor/screen_capture.h"

#include <algorithm>
#include <string>

#include "compositor/blit_image.h"
#include "compositor/image.h"
#include "compositor/image_decoders.h"
#include "compositor/image_loader.h"
#include "compositor/presenter.h"
#include "core/heap_blocks.h"
#include "core/scene_lock.h"
#include "core/write_path.h"

namespace orv {

namespace {

// Largest side of a capture image.
constexpr int32_t kMaxCaptureSide = 16384;

// Fixed-point steps (16 fractional bits) across the picture's width and height.
constexpr int64_t kWidthSteps = 0x4000000;   // 1024 << 16
// Dividing these by a size rounds the step down, so the last sample stays inside the picture: 320
// columns give step 209715, and column 319 reads frame column 1020.
constexpr int64_t kHeightSteps = 0x2400000;  // 576 << 16

Image* kept[2] = {nullptr, nullptr};

Image*& KeptSlot(KeptCapture which) { return kept[which == KeptCapture::kVideo ? 0 : 1]; }

// Tests rows, not height, because the copy loops walk the stored rows through the row table.
bool HasSize(const Image* image) {
  return image && image->pixels && image->rowTable && image->width > 0 && image->rows > 0;
}

// The 16.16 step of a destination of count entries across steps.
inline int64_t StepOf(int64_t steps, int64_t count) { return steps / count; }
inline int64_t Sample(int64_t i, int64_t step) { return (i * step) >> 16; }

// Copies a row with alpha 255, columns sampled by step (65536: one to one).
void SampleRow(uint32_t* to, const uint32_t* from, int64_t count, int64_t step) {
  // A step of exactly 65536 comes from a width of 1024 and needs no multiplication per pixel.
  if (step == 0x10000) {
    for (int64_t c = 0; c < count; ++c) to[c] = from[c] | 0xFF000000u;
    return;
  }
  for (int64_t c = 0; c < count; ++c) to[c] = from[Sample(c, step)] | 0xFF000000u;
}

}  // namespace

Image* NewCaptureImage(int32_t width, int32_t rows) {
  if (width <= 0 || rows <= 0 || width > kMaxCaptureSide || rows > kMaxCaptureSide) return nullptr;
  Image* image = NewImage();
  if (!image) return nullptr;
  image->stride = image->width = width;
  image->rows = image->height = rows;
  image->format = ImageFormatCapture;
  // Two rows more than the image has are allocated. At the largest side this is 16386 x 16384 x 4
  // = 1073872896 bytes, which fits in 32 bits.
  image->pixels = static_cast<uint32_t*>(HeapAlloc64((static_cast<size_t>(rows) + 2) * static_cast<size_t>(width) * 4));
  if (!image->pixels || !BuildImageRows(image)) {
    ReleaseImage(&image);
    return nullptr;
  }
  return image;
}

int ReadFrameIntoImage(Image* image, bool sampleRows) {
  if (!HasSize(image)) return 0;
  const FrameLock frame = LockFrameBuffer();
  if (!frame.pixels) {
    // The unlock is paired with the lock call even when the lock gave no pixels.
    UnlockFrameBuffer();
    return 0;
  }
  // Without row sampling an image taller than the frame is filled only down to row 575; its
  // further rows are not written.
  const int64_t rows = sampleRows ? image->rows : std::min<int64_t>(image->rows, kFrameHeight);
  const int64_t width = image->width;
  const int64_t columnStep = StepOf(kWidthSteps, width), rowStep = StepOf(kHeightSteps, image->rows);
  for (int64_t r = 0; r < rows; ++r) {
    const int64_t from = sampleRows ? Sample(r, rowStep) : r;
    SampleRow(image->rowTable[r], frame.pixels + from * kFrameWidth, width, columnStep);
  }
  UnlockFrameBuffer();
  return 1;
}

Image* KeptCaptureImage(KeptCapture which) { return KeptSlot(which); }

void KeepCaptureImage(KeptCapture which, Image* image) {
  Image*& slot = KeptSlot(which);
  // Keeping the same image again must not release it, or the slot would hold a freed image. A null
  // image just empties the slot.
  if (slot && slot != image) ReleaseImage(&slot);
  slot = image;
}

void ReleaseKeptCaptures() {
  SceneLockGuard lock;
  ReleaseImage(&KeptSlot(KeptCapture::kVideo));
  ReleaseImage(&KeptSlot(KeptCapture::kScene));
}

Image* CopyKeptCapture(KeptCapture which) {
  SceneLockGuard lock;
  const Image* capture = KeptSlot(which);
  if (!HasSize(capture)) return nullptr;
  Image* copy = CreateBlankImage(capture->stride, capture->rows, 0, 255);
  if (!copy) return nullptr;
  copy->format = ImageFormatCapture;
  // After a failed blit the return value is whatever ReleaseImage leaves in copy, so the null
  // result depends on it clearing the pointer.
  if (!BlitImage(copy, capture, 0, 0)) ReleaseImage(&copy);
  return copy;
}

Image* CopyVideoCapture() { return CopyKeptCapture(KeptCapture::kVideo); }
Image* CopySceneCapture() { return CopyKeptCapture(KeptCapture::kScene); }

Image* CaptureThumbnail(int32_t w, int32_t h) {
  if (w <= 0 || h <= 0 || w > kFrameWidth || h > kFrameHeight) return nullptr;
  Image* image = NewCaptureImage(w, h);
  if (!image) return nullptr;
  SceneLockGuard lock;
  const Image* scene = KeptSlot(KeptCapture::kScene);
  // SCENE must cover the full frame, because the steps below assume 1024 x 576 source pixels: a
  // 256 x 144 thumbnail has steps of 4.0 and reads up to column 1020, row 572.
  if (!HasSize(scene) || scene->width < kFrameWidth || scene->rows < kFrameHeight) {
    ReleaseImage(&image);
    return nullptr;
  }
  const int64_t columnStep = StepOf(kWidthSteps, w), rowStep = StepOf(kHeightSteps, h);
  for (int64_t r = 0; r < h; ++r) SampleRow(image->rowTable[r], scene->rowTable[Sample(r, rowStep)], w, columnStep);
  return image;
}

int32_t WriteScreenImage(std::string_view fileName) {
  // The name is checked before the picture is loaded, so a refused path costs no capture.
  const std::string path = CheckedWritePath(fileName);
  if (path.empty()) return 0;
  Image* image = LoadImageByName("SCREEN");
  if (!image) return 0;
  const int written = WriteRawImage(image, path);
  ReleaseImage(&image);
  return written;
}

}  // namespace orv
