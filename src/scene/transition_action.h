// Rule transitions: a node is revealed or hidden through a grey-level rule
// image. A threshold moves through the rule's 256 levels and a soft band of
// partly transparent levels follows it; while it runs the node is drawn by the
// transition-mask kernels, which weight each pixel by the coverage table entry
// of its rule level.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

struct SceneNode;
struct NodeRequest;
struct ScriptBlock;

// Command core of DrawTransition: levels in per mille, the soft-band width in
// levels (0 or less: a hard edge). Durations under 544 ms complete at once in
// skip mode. 1, or 0 for an empty path or when no node matched.
int StartTransitionAction(std::string_view wait, int32_t ownerKey, ScriptBlock* block, std::string_view path,
                          int32_t durationMs, int32_t fromPerMille, int32_t toPerMille, int32_t softWidth,
                          std::string_view ruleName, std::string_view tempo);

// Starter: request.durationMs, request.tempoName, intArgs[0..2] the from and
// to levels (per mille) and the soft width, textArgs[0] the rule image name.
// Returns 1.
int BeginTransition(SceneNode& node, NodeRequest& request);

// Slot: >0 when the coverage changed this frame, 0 when not (and once the
// transition has finished), 1 while not armed.
int UpdateTransition(SceneNode& node);

// Frees the rule and tables, clears the words, makes the slot idle and gives
// the node back its default draw routine when the masked one is installed.
void ResetTransitionState(SceneNode& node);

// The masked draw routine installed while a transition runs.
int DrawTransitionMasked(SceneNode& node);

}  // namespace orv
