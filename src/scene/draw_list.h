// The two draw lists: every node is listed in the list of the screen on which
// it was created (0 the normal screen, 1 the system screen of engine state
// 400). The frame thread walks them, not the trees.
#pragma once

#include <cstdint>
#include <vector>

namespace orv {

struct SceneNode;

struct DrawList {
  int32_t sorted = 1;           // 1 when the entries are in draw order
  int32_t creationCounter = 0;  // last creation number handed out
  std::vector<SceneNode*> entries;
};

inline constexpr int kNormalScreen = 0;
inline constexpr int kSystemScreen = 1;
inline constexpr int kSystemScreenState = 400;

DrawList& GetDrawList(int index);
// Index of the list of the current engine state.
int CurrentDrawListIndex();
DrawList& CurrentDrawList();
// Empties both lists (the nodes are not freed).
void ClearDrawLists();

// Appends the node to the current screen's list and clears its sorted flag.
void AddToDrawList(SceneNode* node);
// Removes the node from whichever list holds it.
void RemoveFromDrawList(SceneNode* node);
// Sorts by priority, then creation number, when the list is not sorted.
// which 0 = the current screen's list, otherwise the normal list.
void SortDrawList(int which);
// Sorts the normal list by creation number alone and clears its sorted flag.
void SortDrawListBySequence();
// The last entry of the current list whose node is not hidden, or null.
SceneNode* FindTopVisibleEntry();

}  // namespace orv
