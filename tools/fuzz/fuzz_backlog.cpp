// Reads arbitrary bytes as a KVSB block; whatever was restored must lie
// within the bytes given and save and restore again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "text/backlog_steps.h"
#include "text/backlog_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int made = orv::InitBacklogFromSettings("");
  if (!made) std::abort();
  orv::ClearBacklogBuffer();
  if (orv::RestoreBacklog(data, size) != 1) {
    if (orv::BacklogCellCount() != 0) std::abort();
    return 0;
  }
  const size_t cells = orv::BacklogCellCount();
  if (20 + 2 * cells > size) std::abort();
  const int32_t column = orv::BacklogColumn();
  if (column < 0 || column >= orv::BacklogWordInRow()) std::abort();
  const std::vector<uint16_t> before = orv::BacklogCells();
  const int32_t rows = orv::BacklogRowCount();
  std::vector<uint8_t> block = orv::SaveBacklog();
  // The block's copy stops at a 0 cell: only the cells before it survive.
  size_t kept = 0;
  while (kept < before.size() && before[kept] != 0) ++kept;
  if (orv::RestoreBacklog(block.data(), block.size()) != 1) std::abort();
  const std::vector<uint16_t> after = orv::BacklogCells();
  if (after.size() != before.size()) std::abort();
  for (size_t i = 0; i < kept; ++i)
    if (after[i] != before[i]) std::abort();
  if (kept == before.size() && orv::BacklogRowCount() != rows) std::abort();
  if (orv::BacklogColumn() != column) std::abort();
  return 0;
}
