// Mask nodes (CreateMask, CreateStencil): a node that owns a 1024x576 canvas
// made from its mask picture. Every descendant is drawn weighted channel by
// channel by that canvas; below a nested mask node the nested canvas (already
// combined with this one) takes over.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace orv {

struct SceneNode;
struct ImageObject;
struct MovieTexture;

// Gives the node its own canvas over the mask image object: pixels of alpha 0
// are cleared to 0 in all four bytes (in place: the caller hands a private
// image), the object becomes the node's sprite and the canvas's, placed at the
// node's position within its clip boxes, and the node's compose routine is
// installed. The caller holds the scene lock and has placed the node; on
// success the node owns the object. 1/0 (0 leaves the object to the caller).
int CreateChildCanvas(ImageObject* imageObject, SceneNode& node, int32_t value);

// The compose routine of a mask node: rebuilds its canvas, when marked
// changed, from the canvas of the nearest mask above (or black) and its mask
// picture. Returns 1.
int ComposeNodeCanvas(SceneNode& node);

// The mask core: creates the node at path, places it, gives it its canvas
// (CreateChildCanvas with value) and makes ComposeCanvasSlot its draw slot;
// all other slots stay idle. Unless keepOffset is "TRUE" (any case) the node
// does not pass its position on. When the frame thread is not running the
// canvas is composed at once. On success the node owns the image object; on
// failure it stays the caller's and no node is left.
int CreateMaskNode(std::string_view commandText, int32_t ownerKey, std::string_view scope, std::string_view path,
                   int32_t priority, std::string_view posX, std::string_view posY, ImageObject* imageObject,
                   std::string_view keepOffset, int32_t value);

// The mask core with a movie as the mask: the movie's image is the mask
// picture, the node owns the movie and pumps its frames, and every new frame
// recomposes the canvas. On failure the node's handle on the movie is dropped.
int CreateMovieMaskNode(std::string_view commandText, int32_t ownerKey, std::string_view scope,
                        std::string_view path, int32_t priority, std::string_view posX, std::string_view posY,
                        std::shared_ptr<MovieTexture> movie, std::string_view keepOffset, int32_t value);

}  // namespace orv
