// Text nodes: their creation core, their drawing (the outline image drawn at
// shifted positions under the text image), the text verbs, and the text slot
// that shows the whole text at its first run.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

struct SceneNode;
struct NodeRequest;
struct ImageObject;
struct TextObject;

// CreateText and LoadText: the node shows the image object and owns both it
// and the text object on success; on failure both stay the caller's. A
// negative priority takes the parent's; exactly -1 creates the text erased.
int CreateTextNode(std::string_view scope, int32_t ownerKey, std::string_view commandText, std::string_view path,
                   int32_t priority, std::string_view posX, std::string_view posY, ImageObject* imageObject,
                   TextObject* textObject);

// The draw of a text node: with outline flags, the outline image at each
// shift the flags ask for, then unshifted, then the text image twice; else the
// text image once. Returns 1.
int DrawTextNodeOutlined(SceneNode& node);

// "NoLog", "NoIcon" and "PushText" (1, or 0 without a text object); -1 for
// any other verb.
int TextNodeVerb(SceneNode& node, NodeRequest& request);
// "Enter": the text's step clock starts now.
void RestartTextClock(SceneNode& node);

// The text slot until the reveal runs glyph by glyph: every glyph shown at
// the first run (as with PushText). Returns 0: the text is done.
int RevealWholeTextSlot(SceneNode& node);

}  // namespace orv
