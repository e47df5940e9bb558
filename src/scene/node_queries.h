// Queries that look nodes up by path without changing them: the Position
// command and the expression built-ins. Each takes the scene lock for its
// walk, since process blocks edit the same trees on their own threads and the
// frame thread deletes disused nodes.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

struct SceneNode;

struct NodePosition {
  int32_t x = 0, y = 0, z = 0;
};

// The position of the first node at path in any tree (roots in list order);
// false when there is none.
bool FindNodePosition(std::string_view path, NodePosition& out);

// 1 when the node exists: "@" names by alias, others joined below scope as
// FindImageByPath does, in the owner's tree.
int NodeExists(std::string_view name, std::string_view scope, int32_t ownerKey);

// RemainTime: waits up to 1000 ms for a closed replace gate (else 0); then, of
// the first node at path in any tree, what is left of its sound or movie, or
// the longest remaining running action (steps left times the frame interval).
// Never negative.
int32_t GetRemainTime(std::string_view path);
// DurationTime: a sound's or movie's length, else the longest duration of the
// node's running actions.
int32_t GetDurationTime(std::string_view path);

// Sound and movie nodes answer through these (filled by those subsystems):
// the times in ms, or -1 when the node has no such media.
struct NodeMediaQueries {
  int32_t (*remainMs)(SceneNode& node) = nullptr;
  int32_t (*durationMs)(SceneNode& node) = nullptr;
};
NodeMediaQueries& GetNodeMediaQueries();

}  // namespace orv
