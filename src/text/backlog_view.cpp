/*
 * Draws the message history as a scrollable page of text rows with a clickable voice icon beside
 * rows that hold a voice entry. BuildBacklogRows reads the layout and marks the page shown;
 * scrolling then moves an offset (0 is the newest page, negative goes back), and drawing copies
 * the matching cells out of the history and blends them. Drawing and input work together through
 * per-row state: the draw notes which rows have a voice, RedrawBacklog turns the cursor and press
 * flag into hover, press and release, and the next draw makes the replay. The page lives in one
 * static ViewState; shown, changed and scrollOffset live in the shared BacklogObject.
 */
#include "text/backlog_view.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

#include "compositor/blend_workers.h"
#include "compositor/image.h"
#include "compositor/image_loader.h"
#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "compositor/special_blits.h"
#include "compositor/sprite_geometry.h"
#include "core/cursor_state.h"
#include "core/input.h"
#include "core/lock_table.h"
#include "core/settings.h"
#include "core/text_helpers.h"
#include "core/tunings.h"
#include "core/variable_store.h"
#include "platform/cp932.h"
#include "text/backlog_object.h"
#include "text/backlog_store.h"
#include "text/font_object.h"
#include "text/glyph_cache.h"
#include "text/glyph_raster.h"
#include "text/icon_pattern.h"

namespace orv {

namespace {

constexpr int kPageRows = 32;
constexpr int kRowCells = 33;  // word_in_row 32, and a character moved by the bad_end rule
// Far off the screen. In iconY it marks a row whose icons must be placed again whatever y they are
// given.
constexpr int32_t kNoPointer = -32768;
constexpr int kIconLooks = 3;  // normal, hover, pressed

// State of a row of the screen, not of the history, so it has to be cleared when the page scrolls.
// The draw sets voice and replayed; RedrawBacklog sets frame (the look: 0 normal, 1 hover, 2
// pressed) and pointer.
struct RowState {
  int32_t voice = 0;
  int32_t frame = 0;
  int32_t pointer = 0;
  int32_t replayed = 0;
};

// A glyph of the page as the view draws it, kept per character code for the
// font it was read with: scrolling shows other cells but the same glyphs, so
// that a scroll step only blends.
struct PageGlyph {
  int32_t width = 0, rows = 0, originX = 0, originY = 0;
  std::vector<uint8_t> coverage;  // alpha, rows padded to 4 bytes
};
// More distinct characters than this start the store afresh.
constexpr size_t kPageGlyphsKept = 4096;

struct ViewState {
  BacklogLayout layout;
  // Top of the first row for the next draw. It differs from layout.positionY only for the half-row
  // step of a line scroll.
  int32_t drawTop = 100;
  int32_t pointerX = kNoPointer, pointerY = kNoPointer;
  // A cursor change is only noted here; DrawBacklogPage carries it out, and of several requests
  // before a draw the last one wins.
  int32_t cursorPending = 0, pendingCursor = IDC_ARROW;
  std::array<RowState, kPageRows> rows{};
  std::unordered_map<uint32_t, PageGlyph> glyphs;
  FontKey glyphsKey;             // the font the glyphs were read with
  std::vector<uint16_t> window;  // the page's cells, copied out of the history
  FontObject font;
  // The voice-icon frames and, per row, the objects of its three looks.
  std::vector<Image*> frames;
  std::array<std::array<ImageObject*, kIconLooks>, kPageRows> icons{};
  std::array<int32_t, kPageRows> iconY{};
  // The icon objects point at these two boxes, which works because the view is static and never
  // moves.
  ClipBox clip32{0, 0, kFrameWidth * 4, kScreenRows};
  ClipBox clip24{0, 0, kFrameWidth * 3, kScreenRows};
};

ViewState& View() {
  static ViewState view;
  return view;
}

BacklogVoiceHooks gVoiceHooks;

int32_t LayoutValue(const char* name, int32_t fallback) {
  const auto v = FindVariable(name);
  return v ? DoubleToInt32(v->value) : fallback;
}

int32_t IconShiftY() { return Tunings().backlogVoiceIconShiftY.load(); }

ImageObject* Icon(int row, int look) {
  if (row < 0 || row >= kPageRows) return nullptr;
  return View().icons[row][std::clamp(look, 0, kIconLooks - 1)];
}

// Puts the row's three looks at y (spans rebuilt only when y changed).
void PlaceRowIcons(int row, int32_t y) {
  // The unchanged-y test ignores x, so a new voiceIconX takes effect only because BuildBacklogRows
  // resets iconY before placing the rows.
  ViewState& v = View();
  if (!v.icons[row][0] || v.iconY[row] == y) return;
  v.iconY[row] = y;
  for (ImageObject* o : v.icons[row]) {
    o->x = v.layout.voiceIconX;
    o->y = y;
    UpdateSpriteTransform(o->geometry, nullptr, kScreenRows, o->x, o->y);
  }
}

void ClearRows() {
  for (RowState& r : View().rows) r = RowState{};
}

void SetPendingCursor(int32_t id) {
  ViewState& v = View();
  v.pendingCursor = id;
  v.cursorPending = 1;
}

// The speaker class occurs in the voice ignore list. An entry without a
// class is never ignored.
bool IgnoredSpeaker(std::string_view speaker) {
  if (speaker.empty()) return false;
  const std::string list = GetSettings().backlogVoiceIgnoreList;
  // Steps by whole characters, so a match cannot begin on the trail byte of a two-byte character.
  // It is a plain substring test: speaker "ab" is ignored when the list holds "abc".
  for (size_t at = 0; at + speaker.size() <= list.size(); at += IsLeadByte(static_cast<uint8_t>(list[at])) ? 2 : 1)
    if (list.compare(at, speaker.size(), speaker) == 0) return true;
  return false;
}

// The bytes of cells [from, to) as text.
std::string CellBytes(const std::vector<uint16_t>& cells, size_t from, size_t to) {
  std::string s;
  // Inside a voice entry each cell carries one byte, so the low half is the whole value.
  for (size_t i = from; i < to && i < cells.size(); ++i) s.push_back(static_cast<char>(cells[i] & 0xFF));
  return s;
}

// Levels 0..64 as alpha: a level L becomes min(4L + 15, 255); no ink stays
// clear, so that a glyph's black box is not tinted around its strokes.
void LevelsToAlpha(const GlyphBitmap& g, PageGlyph& glyph) {
  glyph.coverage.resize(g.levels.size());
  for (size_t i = 0; i < g.levels.size(); ++i) {
    // Level 1 gives 19, and level 60 already reaches 255.
    const int level = std::min<int>(g.levels[i], 64);
    glyph.coverage[i] = level == 0 ? 0 : static_cast<uint8_t>(std::min(4 * level + 15, 255));
  }
}

// The glyph of a cell: the text-image cache first, then the page's own
// glyphs, read from the font the first time the code is drawn with it. False
// when it cannot be read, which ends the page for this frame.
bool GlyphOf(uint32_t code, const TextMetrics& tm, GlyphCoverage& out) {
  ViewState& v = View();
  std::shared_ptr<const TextImageEntry> entry;
  GlyphMetrics metrics;
  // The height is derived by dividing the byte count by the pitch, hence the test for a positive
  // pitch. 960 bytes at a pitch of 24 are 40 rows.
  if (FindTextImage(nullptr, &v.font, code, &entry, &metrics) && entry && entry->glyphPitch > 0) {
    out.width = metrics.blackBoxX;
    out.height = static_cast<int32_t>(entry->glyphBytes.size() / static_cast<size_t>(entry->glyphPitch));
    out.originX = metrics.originX;
    out.originY = metrics.originY;
    out.offsetY = entry->textMetrics.ascent;
    out.coverage = entry->glyphBytes.data();
    return true;
  }
  auto it = v.glyphs.find(code);
  if (it == v.glyphs.end()) {
    const auto face = SelectedFace();
    const std::shared_ptr<const GlyphBitmap> read = face ? face->Glyph(code, false) : nullptr;
    // A failed read is not stored, so the next draw tries the code again.
    if (!read) return false;
    // Emptying the store here invalidates coverage pointers handed out earlier. That is fine for
    // DrawBacklogPage, which blends each glyph before asking for the next.
    if (v.glyphs.size() >= kPageGlyphsKept) v.glyphs.clear();
    PageGlyph made;
    made.width = read->metrics.blackBoxX;
    made.rows = read->Pitch() > 0 ? static_cast<int32_t>(read->levels.size() / read->Pitch()) : 0;
    made.originX = read->metrics.originX;
    made.originY = read->metrics.originY;
    LevelsToAlpha(*read, made);
    it = v.glyphs.emplace(code, std::move(made)).first;
  }
  const PageGlyph& glyph = it->second;
  out.width = glyph.width;
  out.height = glyph.rows;
  out.originX = glyph.originX;
  out.originY = glyph.originY;
  out.offsetY = tm.ascent;
  out.coverage = glyph.coverage.empty() ? nullptr : glyph.coverage.data();
  return true;
}

// A voice entry of the page at window[at] (its opening 16): shows the row's
// icon unless the speaker is ignored, and makes an asked-for replay. Returns
// the index of its closing 16.
size_t DrawVoiceEntry(size_t at, int row) {
  ViewState& v = View();
  const std::vector<uint16_t>& w = v.window;
  // For cells 16, 17, a, b, 17, v, 1, 16 starting at 0, the separator is found at 4 and close is
  // 7, giving speaker "ab" and path "v1". Without a closing 16, close is the window's size, which
  // ends the caller's loop.
  size_t close = at + 1;
  while (close < w.size() && w[close] != kBacklogVoiceMark) ++close;
  // 16, 17, class, 17, path, 16.
  size_t separator = at + 2;
  while (separator < close && w[separator] != kBacklogVoiceSeparator) ++separator;
  const std::string speaker = CellBytes(w, at + 2, separator);
  // Leaving before voice is set also keeps an ignored speaker's row from reacting to the cursor.
  if (row >= kPageRows || IgnoredSpeaker(speaker)) return close;
  RowState& state = v.rows[row];
  state.voice = 1;
  // The replayed flag limits a release to one replay, however many draws follow. When a row holds
  // two entries, the first one drawn is replayed and the second finds the flag set.
  if (state.pointer == kBacklogIconReleased && !state.replayed) {
    if (gVoiceHooks.replay) gVoiceHooks.replay(CellBytes(w, separator + 1, close));
    state.replayed = 1;
  } else if (state.pointer != kBacklogIconReleased) {
    state.replayed = 0;
  }
  PlaceRowIcons(row, v.drawTop + row * v.layout.rowInterval + IconShiftY());
  if (ImageObject* icon = Icon(row, state.frame)) RunBlendBanded(icon, nullptr);
  return close;
}

}  // namespace

BacklogLayout GetBacklogLayout() { return View().layout; }

BacklogVoiceHooks& GetBacklogVoiceHooks() { return gVoiceHooks; }

void LoadBacklogVoiceIcons(std::string_view value) {
  // Safe on a first load, and a value that does not parse leaves the backlog without icons.
  ReleaseBacklogVoiceIcons();
  ViewState& v = View();
  const auto pattern = ParseIconPattern(value);
  if (!pattern) return;
  // Numbering may start at 0 or 1: with a count of 3, names 0 to 3 are tried and loading stops at
  // three frames, so either 0, 1, 2 or 1, 2, 3 is taken.
  for (int32_t j = 0; j <= pattern->count && static_cast<int32_t>(v.frames.size()) < pattern->count; ++j)
    if (Image* frame = LoadImageByName(FormatIconName(pattern->pattern, j))) v.frames.push_back(frame);
  if (v.frames.empty()) return;
  for (auto& row : v.icons) {
    for (int look = 0; look < kIconLooks; ++look) {
      // A look without a frame of its own uses the first one; with two frames, the pressed look
      // shows frame 0.
      Image* frame = v.frames[look < static_cast<int>(v.frames.size()) ? look : 0];
      ImageObject* o = CreateImageObjectFromImage(frame);
      if (!o) continue;
      o->clip = &v.clip32;
      o->clip24 = &v.clip24;
      row[look] = o;
    }
  }
  v.iconY.fill(kNoPointer);
}

void ReleaseBacklogVoiceIcons() {
  ViewState& v = View();
  // The objects were made from the frames, so they go before the frames are released.
  for (auto& row : v.icons)
    for (ImageObject*& o : row)
      if (o) FreeImageObject(&o);
  for (Image*& frame : v.frames) ReleaseImage(&frame);
  v.frames.clear();
}

void FreeBacklogView() {
  ReleaseBacklogVoiceIcons();
  FreeFontObject(&View().font);
  View().font = FontObject{};
  // The glyphs and the key they were read with are reset together; a key left behind would claim
  // glyphs for a font that is gone.
  View().glyphs.clear();
  View().glyphsKey = FontKey{};
}

int BacklogVoiceIconFrameCount() { return static_cast<int>(View().frames.size()); }

void ClearBacklogViewState() {
  // The row state is also used by drawing and input, so the reset runs under the scene lock. Both
  // callers in the store and the start-up steps call this without holding the backlog mutex.
  SlotLock scene(kSlotScene);
  ViewState& v = View();
  v.pointerX = v.pointerY = kNoPointer;
  v.drawTop = v.layout.positionY;
  ClearRows();
  if (gVoiceHooks.release) gVoiceHooks.release();
}

void MarkBacklogAreaDirty() {
  const BacklogLayout& l = View().layout;
  const int32_t words = BacklogWordInRow();
  // Half a row is added above and below so that the shifted page of a line scroll is covered too.
  // With the default layout and 32 words: x 82, y 100 - 12 - 1 = 87, width 33 x 19 + 120 - 82 =
  // 665, height 18 x 24 + 12 = 444.
  AddDirtyRect(l.voiceIconX, l.positionY - l.rowInterval / 2 - 1,
               (words + 1) * l.characterWidth + l.positionX - l.voiceIconX,
               (l.rowMax + 1) * l.rowInterval + l.rowInterval / 2);
}

int BuildBacklogRows() {
  BacklogObject& b = TheBacklog();
  // Opening a page that is already shown changes nothing, so its scroll position survives.
  if (!b.valid.load() || b.shown.load()) return 0;
  ViewState& v = View();
  BacklogLayout& l = v.layout;
  l.rowMax = LayoutValue("$SYSTEM_backlog_row_max", 17);
  // Rows are indexed into arrays of kPageRows, so a setting outside 0 to 31 falls back to the
  // default.
  if (l.rowMax >= kPageRows || l.rowMax < 0) l.rowMax = 17;
  l.voiceIconX = LayoutValue("$SYSTEM_backlog_voice_icon_x", 82);
  l.positionX = LayoutValue("$SYSTEM_backlog_position_x", 120);
  l.positionY = LayoutValue("$SYSTEM_backlog_position_y", 100);
  l.rowInterval = LayoutValue("$SYSTEM_backlog_row_interval", 24);
  l.characterWidth = LayoutValue("$SYSTEM_backlog_character_width", 19);
  v.window.reserve(16384);  // the frames that draw the page then allocate nothing
  // Forces the placing below even where y is the same as at the last opening, since x may have
  // changed.
  v.iconY.fill(kNoPointer);
  for (int row = 0; row < kPageRows; ++row) PlaceRowIcons(row, l.positionY + IconShiftY() + row * l.rowInterval);
  b.shown.store(1);
  b.changed.store(1);
  v.drawTop = l.positionY;
  v.pointerX = v.pointerY = kNoPointer;
  b.scrollOffset.store(0);
  ClearRows();
  SetPendingCursor(IDC_ARROW);
  MarkBacklogAreaDirty();
  // A press still flagged from before the opening must not count as a press on an icon.
  inputPressFlag.store(0);
  return 1;
}

int DrawBacklogPage() {
  BacklogObject& b = TheBacklog();
  ViewState& v = View();
  if (v.cursorPending) {
    v.cursorPending = 0;
    ChangeCursor(v.pendingCursor);
  }
  // The cells are copied under the backlog mutex, so the drawing below runs without it while other
  // threads append. With nothing to copy, changed stays set.
  if (!CopyBacklogWindow(v.layout.rowMax, b.scrollOffset.load(), v.window)) return 0;
  {
    SlotLock text(kSlotText);
    if (!v.font.valid ? InitFontFromSettings(&v.font) : ResetFontToSettings(&v.font)) {
      // Glyphs are kept by character code alone, so a changed font has to empty the store or old
      // shapes would be drawn.
      if (v.font.key != v.glyphsKey) {
        v.glyphs.clear();
        v.glyphsKey = v.font.key;
      }
      const TextMetrics tm = SelectedTextMetrics();
      const BacklogLayout& l = v.layout;
      int32_t x = l.positionX, y = v.drawTop;
      int row = 0, col = 0;
      GlyphCoverage glyph{};
      glyph.outlineFlags = v.font.outlineFlags;
      glyph.textColour = v.font.textColour & 0xFFFFFF;
      glyph.outlineColour = v.font.outlineColour & 0xFFFFFF;
      const std::vector<uint16_t>& w = v.window;
      for (size_t i = 0; i < w.size() && row < kPageRows; ++i) {
        const uint16_t cell = w[i];
        if (IsBacklogBreak(cell)) {
          y += l.rowInterval;
          x = l.positionX;
          ++row;
          col = 0;
        } else if (cell == kBacklogVoiceMark) {
          // Continues from the closing mark, so the entry's bytes are never drawn as text and take
          // no column.
          i = DrawVoiceEntry(i, row);
        } else if (IsSpaceCode(cell)) {
          x += l.characterWidth;
          ++col;
        } else {
          if (col < kRowCells) {
            // Ends the loop, not the function: the font handle is still released below.
            if (!GlyphOf(cell, tm, glyph)) break;
            BlendGlyphCoverage(x, glyph, y);
          }
          x += l.characterWidth;
          ++col;
        }
      }
    }
    ReleaseFontHandle(&v.font);
  }
  // A line scroll draws twice: first half a row off, then, because changed stays set, at the
  // settled position. With a top of 100 and an interval of 24, a line down draws at 112 and then
  // at 100.
  if (v.drawTop == v.layout.positionY)
    b.changed.store(0);
  else
    v.drawTop = v.layout.positionY;
  return 1;
}

// Updates icon positions, looks and pointer states from the cursor; it blends nothing itself. A
// row reacts only after a draw has found a voice entry in it.
void RedrawBacklog() {
  ViewState& v = View();
  const BacklogLayout& l = v.layout;
  int px = 0, py = 0;
  GetGameCursorPos(px, py);
  const bool pressed = inputPressFlag.load() != 0;
  bool handSet = false;
  const int rows = std::min(l.rowMax, kPageRows);
  for (int row = 0; row < rows; ++row) {
    const int32_t y = v.drawTop + row * l.rowInterval + IconShiftY();
    PlaceRowIcons(row, y);
    ImageObject* normal = Icon(row, 0);
    if (!normal || !normal->image) continue;
    RowState& state = v.rows[row];
    const int oldFrame = state.frame;
    // The normal look's image is the hit box for all three looks; its right and bottom edges are
    // outside.
    const bool over = state.voice && px >= normal->x && px < normal->x + normal->image->width && py >= normal->y &&
                      py < normal->y + normal->image->height;
    if (over) {
      if (pressed) {
        state.frame = 2;
        state.pointer = kBacklogIconPressed;
        SetPendingCursor(IDC_HAND);
        handSet = true;
      } else {
        state.frame = 1;
        // A click counts when the press is let go while still over the icon. The draw then sees
        // the released state and replays the voice.
        if (state.pointer == kBacklogIconPressed) {
          state.pointer = kBacklogIconReleased;
        } else if (state.pointer == kBacklogIconReleased && !state.replayed) {
          // The asked-for replay waits for the page's drawing: this runs on
          // every update pass and from the scrollbar's tracking as well.
        } else if (!(state.pointer & kBacklogIconHover)) {
          state.pointer = kBacklogIconHover;
          SetPendingCursor(IDC_HAND);
          handSet = true;
        }
      }
    } else if (state.pointer & (kBacklogIconHover | kBacklogIconPressed)) {
      // Leaving the icon while pressed drops the click.
      state.pointer = 0;
      state.frame = 0;
      // Rows run from top to bottom and the last request wins, so a lower row that was just left
      // must not replace the hand asked for by a row above it.
      if (!handSet) SetPendingCursor(IDC_ARROW);
    } else {
      state.frame = 0;
    }
    if (state.frame != oldFrame) AddDirtyRectOfImage(normal);
  }
}

int InvalidateBacklogRect() {
  BacklogObject& b = TheBacklog();
  const int shown = b.shown.load();
  // The area is marked on each call while changed is set, which is what brings the second draw of
  // a line scroll.
  if (shown && b.changed.load()) MarkBacklogAreaDirty();
  return shown;
}

void ResetBacklogView() {
  BacklogObject& b = TheBacklog();
  ViewState& v = View();
  v.drawTop = v.layout.positionY;
  v.pointerX = v.pointerY = kNoPointer;
  b.scrollOffset.store(0);
  b.shown.store(0);
  b.changed.store(0);
  ClearRows();
  if (gVoiceHooks.release) gVoiceHooks.release();
  MarkBacklogAreaDirty();
}

void CloseBacklog() {
  // Only hides the page and sets the script variable to 0. Offset, row state and a replayed voice
  // are left for ResetBacklogView.
  TheBacklog().shown.store(0);
  GetOrCreateVariableExact("$SYSTEM_backlog_enable");
  SetVariableNumber("$SYSTEM_backlog_enable", 0);
  SignalVariablesChanged();
}

int BacklogShown() { return TheBacklog().shown.load(); }
int BacklogChanged() { return TheBacklog().changed.load(); }

int32_t BacklogScrollOffset() { return TheBacklog().scrollOffset.load(); }
int32_t BacklogDrawTop() { return View().drawTop; }

int32_t BacklogRowPointerState(int row) { return row >= 0 && row < kPageRows ? View().rows[row].pointer : 0; }
int32_t BacklogRowIconFrame(int row) { return row >= 0 && row < kPageRows ? View().rows[row].frame : 0; }
bool BacklogRowHasVoice(int row) { return row >= 0 && row < kPageRows && View().rows[row].voice != 0; }

// Scrolling.

namespace {

// After a move: the page is redrawn from its new rows.
int AfterMove() {
  TheBacklog().changed.store(1);
  MarkBacklogAreaDirty();
  // The rows now show other text, so their voice and pointer states no longer apply. This comes
  // before RedrawBacklog, which would otherwise test the cursor against the old rows.
  ClearRows();
  RedrawBacklog();
  return 1;
}

// The oldest offset: n - R, 0 when the history fits one page (R counts an
// open newest row, so that the oldest row can be reached).
int32_t OldestOffset() {
  const int32_t n = View().layout.rowMax, rows = BacklogPageRowCount();
  // 40 rows on a page of 17 give -23.
  return rows < n ? 0 : n - rows;
}

}  // namespace

int ScrollBacklog(BacklogScroll op) {
  BacklogObject& b = TheBacklog();
  if (!b.shown.load()) return 0;
  ViewState& v = View();
  const BacklogLayout& l = v.layout;
  const int32_t n = l.rowMax, oldest = OldestOffset();
  int32_t offset = b.scrollOffset.load();
  switch (op) {
    case kBacklogLineDown:
      // Moving down from the newest page closes the backlog; page down and to-newest do the same.
      if (offset >= 0) {
        CloseBacklog();
        return 0;
      }
      ++offset;
      v.drawTop = l.positionY + l.rowInterval / 2;
      break;
    case kBacklogLineUp:
      // Already at the oldest row: nothing is redrawn and 0 is returned.
      if (offset <= oldest) return 0;
      offset = std::max(offset - 1, oldest);
      v.drawTop = l.positionY - l.rowInterval / 2;
      break;
    case kBacklogPageDown:
      // Less than a page from the newest, the step is cut to land on 0. With n = 17, -10 goes to 0
      // while -20 goes to -3.
      if (offset + n >= 0) {
        if (offset >= 0) {
          CloseBacklog();
          return 0;
        }
        offset = 0;
      } else {
        offset += n;
      }
      v.drawTop = l.positionY;
      break;
    case kBacklogPageUp:
      // With 40 rows and n = 17, a page up from -10 would be -27 and is held at -23.
      offset = std::max(offset - n, oldest);
      v.drawTop = l.positionY;
      break;
    case kBacklogToNewest:
      if (offset >= 0) {
        CloseBacklog();
        return 0;
      }
      offset = 0;
      v.drawTop = l.positionY;
      break;
    case kBacklogToOldest:
      offset = oldest;
      v.drawTop = l.positionY;
      break;
  }
  b.scrollOffset.store(offset);
  return AfterMove();
}

int ScrollBacklogToFraction(double r) {
  BacklogObject& b = TheBacklog();
  if (!b.shown.load()) return 0;
  r = std::clamp(r, 0.0, 1.0);
  // 0 is the newest page and 1 the oldest. The cast cuts toward 0: half of -23 becomes -11.
  b.scrollOffset.store(static_cast<int32_t>(OldestOffset() * r));
  View().drawTop = View().layout.positionY;
  return AfterMove();
}

int32_t BacklogThumbPosition(int32_t trackLength) {
  const int32_t n = View().layout.rowMax, rows = BacklogPageRowCount();
  // Also keeps the divisor below from being 0.
  if (rows <= n) return 0;
  const int64_t back = -int64_t{TheBacklog().scrollOffset.load()};
  // The reverse of ScrollBacklogToFraction: offset -11 of -23 on a track of 200 gives 200 x 11 /
  // 23 = 95. The product is taken in 64 bits so that a long history cannot overflow it.
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{trackLength} * back / (rows - n), 0, trackLength));
}

}  // namespace orv
