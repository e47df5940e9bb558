/*
 * Keeps two vectors of plain node pointers and sorts them lazily: adding a node only appends it
 * and clears the flag, and SortDrawList works only while the flag is 0. The engine state at the
 * moment of a call picks the current list. A node must leave its list before it is freed, because
 * sorting reads through the pointers.
 */
#include "scene/draw_list.h"

#include <algorithm>

#include "scene/scene_env.h"
#include "scene/scene_node.h"

namespace orv {

namespace {
DrawList lists[2];
}

DrawList& GetDrawList(int index) { return lists[index == kSystemScreen ? 1 : 0]; }

int CurrentDrawListIndex() { return SceneEngineState() == kSystemScreenState ? kSystemScreen : kNormalScreen; }

DrawList& CurrentDrawList() { return GetDrawList(CurrentDrawListIndex()); }

void ClearDrawLists() {
  for (DrawList& l : lists) l = DrawList{};
}

void AddToDrawList(SceneNode* node) {
  int index = CurrentDrawListIndex();
  node->drawListIndex = index;
  DrawList& list = GetDrawList(index);
  list.entries.push_back(node);
  list.sorted = 0;
}

void RemoveFromDrawList(SceneNode* node) {
  for (DrawList& l : lists) {
    auto it = std::find(l.entries.begin(), l.entries.end(), node);
    if (it != l.entries.end()) {
      // Erasing keeps the order of the other entries, so the sorted flag stays true to the list.
      l.entries.erase(it);
      return;
    }
  }
}

void SortDrawList(int which) {
  DrawList& list = which == 0 ? CurrentDrawList() : GetDrawList(kNormalScreen);
  if (list.sorted) return;
  std::stable_sort(list.entries.begin(), list.entries.end(), [](const SceneNode* a, const SceneNode* b) {
    if (a->priority != b->priority) return a->priority < b->priority;
    return a->creationSeq < b->creationSeq;
  });
  list.sorted = 1;
}

void SortDrawListBySequence() {
  DrawList& list = GetDrawList(kNormalScreen);
  std::stable_sort(list.entries.begin(), list.entries.end(),
                   [](const SceneNode* a, const SceneNode* b) { return a->creationSeq < b->creationSeq; });
  // This order ignores priority, so the next SortDrawList must sort again.
  list.sorted = 0;
}

// Relies on the list already being sorted; otherwise the last entry need not be the topmost.
SceneNode* FindTopVisibleEntry() {
  const DrawList& list = CurrentDrawList();
  for (auto it = list.entries.rbegin(); it != list.entries.rend(); ++it)
    if (!(*it)->hidden) return *it;
  return nullptr;
}

}  // namespace orv
