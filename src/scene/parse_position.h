// Placing a node from the two position texts of a create command: integers
// relative to the inherited position, "@" and "#" forms with "%" or "P"
// units, and keywords that align the node against its reference box (the
// parent's image, the parent window's box, or the screen).
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

struct SceneNode;

// Sets the node's x, y and parent offsets; 1 on success, 0 when a text is 512
// bytes or longer, a keyword is unknown, or a "#" form meets a node without
// an image (the node is then left unchanged).
int ParsePosition(std::string_view xText, std::string_view yText, SceneNode& node);

}  // namespace orv

namespace orv {

struct ImageObject;

// The width and height of the sprite's image; false (sizes untouched) when
// there is no sprite or no image.
bool SpriteImageSize(const ImageObject* sprite, int32_t& width, int32_t& height);

}  // namespace orv
