// Turning an image name from a script into an Image: the capture names
// "SCREEN", "VIDEO" and "SCENE", "file:" names taken as given, and any other
// name read from the base folder and decoded by content.
#pragma once

#include <string>
#include <string_view>

#include "compositor/image.h"

namespace orv {

// The image of the name, or null. The result belongs to the caller unless it
// carries ImageShared (then the preload table owns it).
Image* LoadImageByName(std::string_view name);

// The path of a file name: the rest after "file:", else the base folder
// followed by the name. Empty when the result would be 260 bytes or longer.
std::string ImageFilePath(std::string_view name);

// Capture hooks for the special names; the capture subsystem installs them.
// Each returns a fresh image owned by the caller, or null. They are called
// before lock slot 3 is taken, so they may take the scene lock.
using ImageCaptureHook = Image* (*)();
void SetImageCaptureHooks(ImageCaptureHook screen, ImageCaptureHook video, ImageCaptureHook scene);
// Whether the hook of a capture name ("SCREEN", "VIDEO", "SCENE") is installed.
bool ImageCaptureHookInstalled(std::string_view name);

// Installs the decoders as the preload table's image loader and release.
void InstallPreloadImageHooks();

}  // namespace orv
