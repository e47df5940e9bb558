// Looking up the image another node holds, by name: command handlers that take
// their pixels from a node made by LoadImage (or any node, for the replay of
// saved scenes) go through here.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

struct Image;

// With ownerKey -1: the image of the first node at name, over every tree in
// root order, that has a sprite or a held image (the sprite's first).
// Otherwise name is looked up in the owner's tree: a name beginning with "@"
// by alias, any other joined below scope ("scope/name"; a scope beginning with
// the byte 0x01 is used without it; an empty scope adds nothing), and only a
// held image is returned. Null when there is none. Takes the scene lock for
// the walk; the image stays owned by its node.
Image* FindImageByPath(std::string_view name, std::string_view scope, int32_t ownerKey);

}  // namespace orv
