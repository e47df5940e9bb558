#include "text/backlog_store.h"

#include <algorithm>
#include <cstring>

#include "core/engine_state.h"
#include "core/save_block_checks.h"
#include "platform/byte_reader.h"
#include "platform/cp932.h"
#include "text/backlog_object.h"
#include "text/font_key.h"
#include "text/text_settings.h"

namespace orv {

namespace {

constexpr size_t kBlockHead = 20;

// Appends one cell; the caller checked the room (the reserve behind the
// append limit is larger than any single append).
void Put(BacklogObject& b, uint16_t cell) { b.cells[b.writePosition++] = cell; }

void PutBytes(BacklogObject& b, std::string_view bytes) {
  for (char c : bytes) Put(b, static_cast<uint8_t>(c));
}

// One character or break, with the row rules. The caller holds the mutex.
void AppendCode(BacklogObject& b, uint16_t code) {
  const uint16_t previous = b.writePosition > 0 ? b.cells[b.writePosition - 1] : 0;
  if (b.writePosition > 0 && (previous == kBacklogLineEnd || previous == kBacklogWrap) && IsBadStartChar(code)) {
    // A character that may not begin a row ends the previous one instead.
    --b.rowCount;
    b.cells[b.writePosition - 1] = code;
    code = kBacklogSoftBreak;
  } else if (code == kBacklogLineEnd && (previous == kBacklogWrap || previous == kBacklogSoftBreak)) {
    // A line end right after a row break takes that break's place.
    --b.writePosition;
    --b.rowCount;
  }
  Put(b, code);
  if (IsBacklogBreak(code)) {
    ++b.rowCount;
    b.column = 0;
    return;
  }
  if (++b.column < b.wordInRow) return;
  if (IsBadEndChar(code)) {
    // A character that may not end a row moves to the next one.
    b.cells[b.writePosition - 1] = kBacklogSoftBreak;
    Put(b, code);
  } else {
    Put(b, kBacklogWrap);
  }
  ++b.rowCount;
  b.column = 0;
}

// Row breaks among the cells, voice entries stepped over whole.
int32_t CountRows(const uint16_t* cells, size_t count, uint16_t only = 0) {
  int32_t rows = 0;
  for (size_t i = 0; i < count; ++i) {
    if (cells[i] == kBacklogVoiceMark) {
      ++i;
      while (i < count && cells[i] != kBacklogVoiceMark) ++i;
      continue;
    }
    if (only ? cells[i] == only : IsBacklogBreak(cells[i])) ++rows;
  }
  return rows;
}

// A voice entry (when given) and one character or break (when code is not 0),
// under the mutex. 0 when the cells are full.
int AppendLocked(BacklogObject& b, uint32_t code, const BacklogVoice* voice) {
  if (b.writePosition > kBacklogAppendLimit) return 0;
  if (voice) {
    Put(b, kBacklogVoiceMark);
    Put(b, kBacklogVoiceSeparator);
    PutBytes(b, CutOnCharBoundary(voice->speakerClass, kBacklogClassMax));
    Put(b, kBacklogVoiceSeparator);
    PutBytes(b, CutOnCharBoundary(voice->path, kBacklogPathMax));
    Put(b, kBacklogVoiceMark);
  }
  if (IsPairCode(code)) {
    AppendCode(b, static_cast<uint16_t>(code >> 16));
    AppendCode(b, static_cast<uint16_t>(code & 0xFFFF));
  } else if (code != 0) {
    AppendCode(b, static_cast<uint16_t>(code));
  }
  return 1;
}

// Appends the held entry together with code (when one is held). The caller
// holds the mutex.
int AppendHeldLocked(BacklogObject& b, uint32_t code) {
  if (!b.voiceHeld) return AppendLocked(b, code, nullptr);
  const BacklogVoice held{b.heldClass, b.heldPath};
  if (!AppendLocked(b, code, &held)) return 0;
  b.voiceHeld = false;
  return 1;
}

bool Appendable(const BacklogObject& b) {
  return b.valid.load() && Engine().state.load() != kStateSubScreen;
}

// Every cell from the write position on is 0 already.
void ClearCells(BacklogObject& b) {
  std::fill_n(b.cells.data(), b.writePosition, uint16_t{0});
  b.voiceHeld = false;
  b.writePosition = 0;
  b.column = 0;
  b.rowCount = 0;
}

void PutU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

BacklogObject& TheBacklog() {
  static BacklogObject backlog;
  return backlog;
}

bool BacklogValid() { return TheBacklog().valid.load() != 0; }

int ClearBacklogBuffer() {
  BacklogObject& b = TheBacklog();
  if (!b.valid.load()) return 1;
  {
    std::lock_guard<std::mutex> lock(b.mutex);
    ClearCells(b);
  }
  b.scrollOffset.store(0);
  b.shown.store(0);
  b.changed.store(0);
  ClearBacklogViewState();
  return 1;
}

int AppendBacklogChar(uint32_t code, const BacklogVoice* voice) {
  BacklogObject& b = TheBacklog();
  if (!Appendable(b)) return 0;
  {
    std::lock_guard<std::mutex> lock(b.mutex);
    if (!AppendLocked(b, code, voice)) return 0;
  }
  b.changed.store(1);
  return 1;
}

int HoldBacklogVoice(const BacklogVoice& voice) {
  BacklogObject& b = TheBacklog();
  if (!Appendable(b)) return 0;
  bool appended = false;
  {
    std::lock_guard<std::mutex> lock(b.mutex);
    if (b.voiceHeld) {
      if (!AppendHeldLocked(b, 0)) return 0;
      appended = true;
    }
    b.heldClass.assign(CutOnCharBoundary(voice.speakerClass, kBacklogClassMax));
    b.heldPath.assign(CutOnCharBoundary(voice.path, kBacklogPathMax));
    b.voiceHeld = true;
  }
  if (appended) b.changed.store(1);
  return 1;
}

int AppendWithHeldBacklogVoice(uint32_t code) {
  BacklogObject& b = TheBacklog();
  if (!Appendable(b)) return 0;
  {
    std::lock_guard<std::mutex> lock(b.mutex);
    if (!AppendHeldLocked(b, code)) return 0;
  }
  b.changed.store(1);
  return 1;
}

std::vector<uint8_t> SaveBacklog() {
  BacklogObject& b = TheBacklog();
  if (!b.valid.load()) {
    // A game without a backlog still saves the block, empty, so that its
    // slots have every file a slot needs.
    std::vector<uint8_t> empty(kBlockHead, 0);
    PatchSaveBlockHeader(empty, "KVSB", kBlockHead, 0);
    return empty;
  }
  std::lock_guard<std::mutex> lock(b.mutex);
  const size_t count = b.writePosition;
  std::vector<uint8_t> block(kBlockHead + 2 * count, 0);
  // The head's count holds the column; the row count follows it.
  PatchSaveBlockHeader(block, "KVSB", static_cast<uint32_t>(block.size()), static_cast<uint32_t>(b.column));
  PutU32(&block[16], static_cast<uint32_t>(b.rowCount));
  for (size_t i = 0; i < count && b.cells[i] != 0; ++i) {
    block[kBlockHead + 2 * i] = static_cast<uint8_t>(b.cells[i]);
    block[kBlockHead + 2 * i + 1] = static_cast<uint8_t>(b.cells[i] >> 8);
  }
  return block;
}

bool CheckBacklogBlock(const uint8_t* block, size_t size) {
  if (block == nullptr || size == 0 || block[0] == 0) return false;
  ByteReader reader(block, size);
  reader.Skip(8);  // magic and marker, not checked
  const uint32_t total = reader.U32();
  // Without a backlog only an empty block (a head and nothing more) is taken.
  if (!TheBacklog().valid.load()) return reader.ok() && total == kBlockHead && size >= kBlockHead;
  reader.I32();  // the column
  reader.I32();  // the stored row count: counted again from the cells
  if (!reader.ok() || total < kBlockHead || total > size) return false;
  const size_t count = std::min<size_t>((total - kBlockHead) / 2, kBacklogCellCount);
  return reader.NeedRecords(count, 2, kBacklogCellCount);
}

int RestoreBacklog(const uint8_t* block, size_t size) {
  BacklogObject& b = TheBacklog();
  // Checked whole before anything is cleared: a bad block loses nothing.
  if (!CheckBacklogBlock(block, size)) return 0;
  if (!b.valid.load()) return 1;
  ByteReader reader(block, size);
  reader.Skip(8);
  const uint32_t total = reader.U32();
  const int32_t column = reader.I32();
  reader.I32();
  const size_t count = std::min<size_t>((total - kBlockHead) / 2, kBacklogCellCount);

  ClearBacklogBuffer();
  {
    std::lock_guard<std::mutex> lock(b.mutex);
    for (size_t i = 0; i < count; ++i) b.cells[i] = reader.U16();
    b.writePosition = count;
    b.column = std::clamp(column, 0, b.wordInRow - 1);
    b.rowCount = CountRows(b.cells.data(), count);
  }
  b.changed.store(1);
  return 1;
}

bool CopyBacklogWindow(int32_t rows, int32_t offset, std::vector<uint16_t>& out) {
  out.clear();
  BacklogObject& b = TheBacklog();
  if (!b.valid.load()) return false;
  std::lock_guard<std::mutex> lock(b.mutex);
  const uint16_t* cells = b.cells.data();
  const size_t count = b.writePosition;
  if (count == 0) return false;
  // Walk back from the last cell (a break there ends the newest row and is
  // not counted), stepping over voice entries whole.
  size_t end = count, begin = 0;
  int32_t seen = std::min(offset, 0);
  bool found = false;
  size_t i = count - 1;
  if (IsBacklogBreak(cells[i])) --i;
  for (size_t k = i + 1; k-- > 0;) {
    if (cells[k] == kBacklogVoiceMark) {
      while (k > 0 && cells[--k] != kBacklogVoiceMark) {
      }
      continue;
    }
    if (!IsBacklogBreak(cells[k])) continue;
    if (++seen == 0) end = k;
    if (seen == rows) {
      begin = k + 1;
      found = true;
      break;
    }
  }
  if (!found) {
    // The oldest page: the first rows rows of the history.
    int32_t counted = 0;
    end = count;
    for (size_t k = 0; k < count; ++k) {
      if (cells[k] == kBacklogVoiceMark) {
        while (k + 1 < count && cells[++k] != kBacklogVoiceMark) {
        }
        continue;
      }
      if (IsBacklogBreak(cells[k]) && ++counted == rows) {
        end = k;
        break;
      }
    }
  }
  if (rows <= 0) end = begin;
  out.assign(cells + begin, cells + std::max(begin, end));
  return true;
}

int32_t BacklogRowCount() {
  BacklogObject& b = TheBacklog();
  if (!b.valid.load()) return 0;
  std::lock_guard<std::mutex> lock(b.mutex);
  return b.rowCount;
}

int32_t BacklogPageRowCount() {
  BacklogObject& b = TheBacklog();
  if (!b.valid.load()) return 0;
  std::lock_guard<std::mutex> lock(b.mutex);
  const size_t count = b.writePosition;
  return b.rowCount + (count > 0 && !IsBacklogBreak(b.cells[count - 1]) ? 1 : 0);
}

int32_t BacklogLineCount() {
  BacklogObject& b = TheBacklog();
  if (!b.valid.load()) return 0;
  std::lock_guard<std::mutex> lock(b.mutex);
  return CountRows(b.cells.data(), b.writePosition, kBacklogLineEnd);
}

int32_t BacklogColumn() {
  BacklogObject& b = TheBacklog();
  if (!b.valid.load()) return 0;
  std::lock_guard<std::mutex> lock(b.mutex);
  return b.column;
}

size_t BacklogCellCount() {
  BacklogObject& b = TheBacklog();
  if (!b.valid.load()) return 0;
  std::lock_guard<std::mutex> lock(b.mutex);
  return b.writePosition;
}

std::vector<uint16_t> BacklogCells() {
  BacklogObject& b = TheBacklog();
  if (!b.valid.load()) return {};
  std::lock_guard<std::mutex> lock(b.mutex);
  return std::vector<uint16_t>(b.cells.data(), b.cells.data() + b.writePosition);
}

int32_t BacklogWordInRow() { return TheBacklog().wordInRow; }

std::string BacklogScript() { return TheBacklog().script; }

void FillBacklogForTest(size_t count) {
  BacklogObject& b = TheBacklog();
  if (!b.valid.load()) return;
  std::lock_guard<std::mutex> lock(b.mutex);
  count = std::min(count, kBacklogCellCount);
  if (count < b.writePosition) std::fill(b.cells.data() + count, b.cells.data() + b.writePosition, uint16_t{0});
  std::fill_n(b.cells.data(), count, uint16_t{'a'});
  b.writePosition = count;
}

}  // namespace orv
