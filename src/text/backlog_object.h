// The one backlog object of the process, shared by the files of the backlog
// (store, start-up, view). Others go through backlog_store.h and
// backlog_view.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/zeroed_array.h"

namespace orv {

struct BacklogObject {
  std::atomic<int32_t> valid{0};    // InitBacklog succeeded
  std::atomic<int32_t> changed{0};  // set by appends and scrolls; the view clears it once settled
  std::atomic<int32_t> shown{0};    // the view is open
  std::atomic<int32_t> scrollOffset{0};  // 0: the newest rows; -k: k rows back

  // Leaf mutex over the cells and what counts them. Nothing is called while
  // it is held.
  std::mutex mutex;
  ZeroedArray<uint16_t> cells;  // kBacklogCellCount
  size_t writePosition = 0;
  int32_t column = 0;
  int32_t rowCount = 0;
  // The text reveal's voice entry that waits for the reveal's next append
  // (HoldBacklogVoice), already cut to the entry's bounds.
  bool voiceHeld = false;
  std::string heldClass, heldPath;

  // Settings, fixed from InitBacklog on.
  int32_t wordInRow = 32;
  std::string script;
};

BacklogObject& TheBacklog();

// Copies the cells of the page of rows rows that ends -offset rows before
// the newest row into out (whose capacity is kept). False for an empty
// history.
bool CopyBacklogWindow(int32_t rows, int32_t offset, std::vector<uint16_t>& out);

// The view's part of a clear: closed, pointer and per-row state cleared, the
// replayed voice released (backlog_view.cpp).
void ClearBacklogViewState();

}  // namespace orv
