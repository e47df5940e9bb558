#include "compositor/image_loader.h"

#include <atomic>
#include <cstring>

#include "compositor/image_decoders.h"
#include "core/file_failure.h"
#include "core/file_stream.h"
#include "core/lock_table.h"
#include "core/preload_table.h"
#include "core/settings.h"
#include "platform/diagnostics.h"

namespace orv {

namespace {

std::atomic<ImageCaptureHook> screenHook{nullptr};
std::atomic<ImageCaptureHook> videoHook{nullptr};
std::atomic<ImageCaptureHook> sceneHook{nullptr};

constexpr std::string_view kFilePrefix = "file:";

Image* CallHook(const std::atomic<ImageCaptureHook>& hook) {
  ImageCaptureHook f = hook.load();
  return f ? f() : nullptr;
}

// The special names give captures; null when the name is not special or the
// capture failed (the name is then read as a file).
Image* CaptureForName(std::string_view name) {
  if (name == "SCREEN") return CallHook(screenHook);
  if (name == "VIDEO" || name == "SCENE") {
    if (Image* copy = CallHook(name == "VIDEO" ? videoHook : sceneHook)) return copy;
    return CallHook(screenHook);
  }
  return nullptr;
}

// Offers the bytes to the decoders in order; the image is complete on success.
Image* DecodeInto(const FileStream& stream) {
  Image* image = NewImage();
  if (!image) return nullptr;
  if (DecodeJpegMemory(stream, image) || DecodePngMemory(image, stream) || DecodeBmp(stream, image)) {
    if (BuildImageRows(image)) return image;
  }
  ReleaseImage(&image);
  return nullptr;
}

// Why bytes that no decoder took are no image: the kind their first bytes
// announce is damaged (or of a form the decoder does not read), else they are
// no image of a kind the engine reads.
std::string UndecodableReason(const uint8_t* bytes, size_t size) {
  auto startsWith = [&](std::string_view magic) {
    return size >= magic.size() && std::memcmp(magic.data(), bytes, magic.size()) == 0;
  };
  const char* kind = startsWith("\xFF\xD8\xFF")         ? "JPEG"
                     : startsWith("\x89PNG\r\n\x1A\n") ? "PNG"
                     : startsWith("BM")                  ? "BMP"
                     : startsWith("KVSI")                ? "KVSI"
                                                         : nullptr;
  if (kind == nullptr) return "it is no JPEG, PNG, BMP or KVSI image";
  return std::string("the ") + kind + " image is damaged or of a form that cannot be read";
}

void* LoadPreloadImage(const std::string& name) {
  std::shared_ptr<const PreloadBlock> block = FindPreloadBlock(name);
  if (!block) return nullptr;
  Image* image = DecodeImageBytes(block->data.data(), static_cast<size_t>(block->size));
  if (image) image->format |= ImageShared;
  return image;
}

void ReleasePreloadImage(void* pointer) {
  auto* image = static_cast<Image*>(pointer);
  if (!image) return;
  image->format &= static_cast<uint16_t>(~ImageShared);
  ReleaseImage(&image);
}

}  // namespace

std::string ImageFilePath(std::string_view name) {
  std::string path;
  if (name.substr(0, kFilePrefix.size()) == kFilePrefix) {
    path = name.substr(kFilePrefix.size());
  } else {
    path = GetBasePath();
    path += name;
  }
  if (path.size() >= kMaxPathBytes) path.clear();
  return path;
}

void SetImageCaptureHooks(ImageCaptureHook screen, ImageCaptureHook video, ImageCaptureHook scene) {
  screenHook = screen;
  videoHook = video;
  sceneHook = scene;
}

bool ImageCaptureHookInstalled(std::string_view name) {
  if (name == "SCREEN") return screenHook.load() != nullptr;
  if (name == "VIDEO") return videoHook.load() != nullptr;
  if (name == "SCENE") return sceneHook.load() != nullptr;
  return false;
}

void InstallPreloadImageHooks() { SetPreloadImageHooks(LoadPreloadImage, ReleasePreloadImage); }

Image* DecodeImageBytes(const uint8_t* bytes, size_t size) {
  if (!bytes || size == 0 || size > kMaxStreamBytes) return nullptr;
  FileStream stream;
  stream.SetData(bytes, size);
  return DecodeInto(stream);
}

Image* LoadImageByName(std::string_view name) {
  if (name.empty()) return nullptr;
  // Captures take the scene lock themselves, so they run before slot 3 is
  // taken (slot 3 is never held while the scene lock is taken).
  if (Image* capture = CaptureForName(name)) return capture;
  SlotLock imagesLock(kSlotImages);
  const std::string path = ImageFilePath(name);
  FileStream stream;
  ClearFileFailure();
  if (path.empty() || !OpenFileStream(stream, path) || !stream.ReadAll()) {
    // A name that is no file may name another node's image: only a file that
    // is there and cannot be read is a failure to tell.
    const std::string cause = LastFileFailure();
    if (!path.empty() && cause != kFileMissing && cause != "it is a folder")
      ReportFailure("", name, "the image cannot be read: " + cause);
    return nullptr;
  }
  if (stream.memorySource && stream.memorySource->image) return static_cast<Image*>(stream.memorySource->image);
  if (Image* image = DecodeInto(stream)) return image;
  const std::string reason = UndecodableReason(stream.Bytes(), static_cast<size_t>(stream.size));
  stream.Release();
  Image* raw = ReadRawImage(name);
  if (raw == nullptr) ReportFailure("", name, reason);
  return raw;
}

}  // namespace orv
