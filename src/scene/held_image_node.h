// Nodes that only hold an image (LoadImage, LoadClipImage, LoadColor): never
// drawn, they keep the picture for other nodes that take it by name.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace orv {

struct ImageObject;

// Wraps an image object for a node: the last holder frees it with
// FreeImageObject. A null object gives an empty pointer.
std::shared_ptr<ImageObject> ShareImageObject(ImageObject* object);

// Creates (or replaces) the node at path holding the image object; all its
// slots stay idle. Takes the scene lock. 1 when the node now owns the object;
// 0 (the object still belongs to the caller) for an empty path, a missing
// object or a node that cannot be made.
int LoadImageNode(std::string_view path, int32_t ownerKey, std::string_view scope, std::string_view commandText,
                  ImageObject* imageObject);

}  // namespace orv
