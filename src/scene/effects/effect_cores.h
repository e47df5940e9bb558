// The scene cores of the effect commands. Both take the scene lock.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

// DrawEffect: attaches the named effect to every node the pattern matches
// (see AttachLayerEffect). 0 for an empty pattern, else 1.
int DrawEffectOnNodes(int32_t ownerKey, std::string_view pattern, int32_t durationMs, std::string_view effectName,
                      int32_t first, int32_t second, std::string_view tempo);

// CreateEffect: a node at path whose sprite is the effect's area of width x
// height (integer texts) at the placed position. A node whose effect cannot be
// made is deleted again. 1 on success.
int CreateEffectNode(std::string_view path, int32_t ownerKey, std::string_view scope, std::string_view commandText,
                     int32_t priority, std::string_view posX, std::string_view posY, std::string_view width,
                     std::string_view height, std::string_view effectName);

}  // namespace orv
