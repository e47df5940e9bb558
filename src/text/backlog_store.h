// The message history: one flat run of 16-bit cells holding the characters
// the text has shown and the SetBacklog entries, broken into rows of at most
// word_in_row characters as they are appended, with line ends, row breaks and
// voice entries as special cells. The "KVSB" block stores the cells in a save.
//
// Appends come from the frame thread (the text reveal) and from script
// threads (SetBacklog); the view reads the cells on the frame thread. All of
// them go through one leaf mutex, and a voice entry goes in together with the
// character that follows it, so entries of two threads never interleave.
//
//   AppendBacklogChar(0x82A0);                          // one character
//   BacklogVoice voice{"speaker", "voice/v001"};
//   AppendBacklogChar(0x82A2, &voice);                  // a voice entry, then the character
//   AppendBacklogChar(kBacklogLineEnd);                 // the line ends
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

inline constexpr size_t kBacklogCellCount = 2097152;  // 4 MiB of cells
// An append starting beyond this many cells is refused: the longest single
// append (a voice entry with a pair of characters and their breaks) fits in
// the 522 cells behind it.
inline constexpr size_t kBacklogAppendLimit = 2096630;
inline constexpr int32_t kBacklogMaxWordInRow = 32;
// A voice entry's speaker class and path are cut to these many bytes (on a
// character boundary), so that an entry never outgrows the reserve above.
inline constexpr size_t kBacklogClassMax = 63;
inline constexpr size_t kBacklogPathMax = 259;

// Special cells; any other value is a character code (a single byte, or lead
// byte x 256 + trail byte).
enum : uint16_t {
  kBacklogSoftBreak = 9,   // a row ended early by the bad_start or bad_end rule
  kBacklogLineEnd = 10,    // a line end of the text
  kBacklogWrap = 13,       // the row reached word_in_row characters
  kBacklogVoiceMark = 16,  // start and end of a voice entry
  kBacklogVoiceSeparator = 17,
};
inline bool IsBacklogBreak(uint16_t cell) {
  return cell == kBacklogSoftBreak || cell == kBacklogLineEnd || cell == kBacklogWrap;
}

// A voice entry: 16, 17, the class bytes, 17, the path bytes, 16. It belongs
// to the text that follows it.
struct BacklogVoice {
  std::string_view speakerClass;
  std::string_view path;
};

// Empties the cells and resets column, row count and the view's state (the
// view is closed, a replayed voice released). 1.
int ClearBacklogBuffer();

// Appends a voice entry (when voice is given) and then one character or break
// (when code is not 0); a pair code goes in as its two characters. 1, or 0
// when the backlog is not made, the engine runs a system screen (state 400)
// or the cells are full.
int AppendBacklogChar(uint32_t code, const BacklogVoice* voice = nullptr);

// The text reveal logs a voice cue a step (possibly a frame) before the
// glyph it belongs to. HoldBacklogVoice keeps the entry back until the
// reveal's next append, AppendWithHeldBacklogVoice, which puts it in together
// with that character or break, so that a SetBacklog of a script thread
// cannot come between them. A second entry held before that lets the first go
// in alone; clearing the history drops a held entry. Both are 0 where
// AppendBacklogChar would be (a held entry then stays held).
int HoldBacklogVoice(const BacklogVoice& voice);
int AppendWithHeldBacklogVoice(uint32_t code);

// The "KVSB" block: magic, marker 0xF1F122C4, total size (20 + 2 x cells),
// column, row count, then the cells, little-endian. When the backlog is not
// made, the same block with no cells (20 bytes).
std::vector<uint8_t> SaveBacklog();
// Takes column, row count and cells from a block. A block that is missing,
// begins with 0, is shorter than its 20-byte head or than the total it
// states, is refused (0) and the history is left as it was; otherwise the
// history is replaced (1). The magic and marker are not checked. Without a
// backlog an empty block is taken (1) and any other refused (0).
int RestoreBacklog(const uint8_t* block, size_t size);
// True when RestoreBacklog would take the block; nothing changes.
bool CheckBacklogBlock(const uint8_t* block, size_t size);

// What the history holds now.
int32_t BacklogRowCount();
int32_t BacklogLineCount();  // line ends (10) in the cells
// The rows a page walk sees: the row count, plus the newest row while it is
// still open (the last cell is not a break). The view scrolls over these.
int32_t BacklogPageRowCount();
int32_t BacklogColumn();
size_t BacklogCellCount();
std::vector<uint16_t> BacklogCells();  // a copy (tests, diagnostics)
bool BacklogValid();
// Characters per row from the settings (never 0 or less).
int32_t BacklogWordInRow();
// The script started when the backlog opens ("" when none).
std::string BacklogScript();

// Tests: the write position moved to count cells, each of them filled with
// the character 'a' (row count and column are left as they are).
void FillBacklogForTest(size_t count);

}  // namespace orv
