// Request verbs: short, case-sensitive words a script sends to every node a
// path matches. Each node answers through its verbHandler; the handlers form a
// chain that ends in the generic one (list -> image -> generic, process ->
// generic, text -> generic, media -> image -> generic). A handler returns 1
// for success, 0 for an unknown verb or one that needs a payload the node
// lacks.
#pragma once

#include <string_view>

namespace orv {

struct SceneNode;
struct NodeRequest;

// The longest verb compared (bytes); longer words are cut there.
inline constexpr size_t kVerbMaxChars = 63;

// True when the request's verb is word: the verb (cut to kVerbMaxChars) begins
// with word and the word is followed by its end, a tab or a space.
bool VerbIs(std::string_view verb, std::string_view word);

int HandleGenericVerb(SceneNode& node, NodeRequest& request);
int HandleImageVerb(SceneNode& node, NodeRequest& request);
int HandleProcessVerb(SceneNode& node, NodeRequest& request);
int HandleListVerb(SceneNode& node, NodeRequest& request);
// Text and media nodes: the text and sound subsystems fill the slots below;
// until then these fall back as their chains do.
int HandleTextVerb(SceneNode& node, NodeRequest& request);
int HandleMediaVerb(SceneNode& node, NodeRequest& request);

// "Erase" and "Enter", shared by the image and text chains. Erase: the draw
// slot becomes ErasedSlot and the text slot too unless it is idle or done.
// Enter: with a text object the text restarts (its clock through the hook
// below, the text slot TextProcessSlot); the enter hook restores the draw slot.
int EraseNodeVerb(SceneNode& node);
int EnterNodeVerb(SceneNode& node);

// Runs the node's verb handler (the generic one when none is installed).
int RunNodeVerb(SceneNode& node, NodeRequest& request);

// Slots that later subsystems fill; an empty slot keeps the fallback.
struct VerbHooks {
  // The text verbs ("NoLog", "NoIcon", "PushText", ...): 1/0 as a handler,
  // -1 when the verb is not a text verb (the chain goes on).
  int (*textVerb)(SceneNode& node, NodeRequest& request) = nullptr;
  // The media verbs of sound and movie nodes, and "Pause", "Resume", "Stop"
  // on a process node without a process: 1/0, or -1 when not a media verb.
  int (*mediaVerb)(SceneNode& node, NodeRequest& request) = nullptr;
  // Restarts the clock of the node's text object ("Enter").
  void (*restartTextClock)(SceneNode& node) = nullptr;
  // "Passive" on a node with a layer effect: the effect stops acting.
  void (*passiveEffect)(SceneNode& node) = nullptr;
};
VerbHooks& GetVerbHooks();

}  // namespace orv
