// An image file as an image object.
#pragma once

#include <string_view>

namespace orv {

struct ImageObject;

// The image of the name (LoadImageByName) in an object with its default
// geometry. A shared image (preload table) is shown without being owned.
// Null when the image cannot be loaded.
ImageObject* LoadImageObject(std::string_view name);

}  // namespace orv
