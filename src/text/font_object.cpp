/*
 * Keeps one process-wide selected face and lets font objects replace it and later put the earlier
 * one back. An object that makes a font stores both that face and the one it displaced, which
 * ReleaseFontHandle selects again. A copy of the last settings-filled object lets
 * InitFontFromSettings skip opening an equal font.
 */
#include "text/font_object.h"

#include <mutex>

#include "core/settings.h"
#include "platform/cp932.h"

namespace orv {

namespace {

// Guards selected and lastFont. It is not recursive, so Select and ForgetLastFont must be called
// without it held.
std::mutex selectionMutex;
std::shared_ptr<GlyphFace> selected;
// The last object filled from the settings (valid 0: none, or the selection
// changed since).
FontObject lastFont;

std::shared_ptr<GlyphFace> Select(std::shared_ptr<GlyphFace> face) {
  std::lock_guard<std::mutex> lock(selectionMutex);
  std::swap(selected, face);
  // The displaced face goes to the caller, so if this was its last reference it is destroyed after
  // the mutex is released.
  return face;
}

void ForgetLastFont() {
  std::lock_guard<std::mutex> lock(selectionMutex);
  lastFont = FontObject{};
}

// A height of 0 takes the default font's size.
FontKey ResolvedKey(const FontKey& key) {
  FontKey resolved = key;
  if (resolved.height == 0) resolved.height = GetFontSettings().size;
  return resolved;
}

// Opens the object's key and selects it, keeping the previous selection.
bool MakeAndSelect(FontObject* font) {
  // Only the opened face gets the resolved height; the object's key keeps its 0. On failure
  // neither the object nor the selection has changed.
  std::shared_ptr<GlyphFace> face = OpenGlyphFace(ResolvedKey(font->key));
  if (!face) return false;
  font->font = face;
  font->previous = Select(std::move(face));
  return true;
}

void FillFromSettings(FontObject* font) {
  const FontSettings s = GetFontSettings();
  font->key = FontKey{};
  font->key.face = std::string(CutOnCharBoundary(s.face, kFaceNameMax));
  font->key.height = s.size;
  font->key.weight = s.weight;
  font->outlineFlags = s.outlineFlags;
  // Bits above the low 24 are dropped here, so they cannot make two otherwise equal fonts differ
  // in SameFontKey or the hash.
  font->textColour = static_cast<uint32_t>(s.textColour) & 0xFFFFFF;
  font->outlineColour = static_cast<uint32_t>(s.outlineColour) & 0xFFFFFF;
}

}  // namespace

int InitFontFromSettings(FontObject* font) {
  if (!font) return 0;
  *font = FontObject{};
  FillFromSettings(font);
  bool reuse;
  {
    std::lock_guard<std::mutex> lock(selectionMutex);
    // On reuse the object's font stays null, so releasing it later leaves the shared selection
    // alone.
    reuse = lastFont.valid && selected && SameFontKey(lastFont, *font);
  }
  if (!reuse && !MakeAndSelect(font)) {
    *font = FontObject{};
    return 0;
  }
  font->valid = 1;
  std::lock_guard<std::mutex> lock(selectionMutex);
  // Only the compared fields are copied, not the face pointers, so this record keeps no face
  // alive.
  lastFont = FontObject{};
  lastFont.valid = 1;
  lastFont.key = font->key;
  lastFont.outlineFlags = font->outlineFlags;
  lastFont.textColour = font->textColour;
  lastFont.outlineColour = font->outlineColour;
  return 1;
}

int ResetFontToSettings(FontObject* font) {
  if (!font) return 0;
  // Must come before the new font is made, so that previous records the selection from before this
  // object's old font.
  ReleaseFontHandle(font);
  FillFromSettings(font);
  ForgetLastFont();
  return MakeAndSelect(font) ? 1 : 0;
}

int CreateFontWithStyle(FontObject* font, std::string_view face, int32_t height, int32_t weight, int32_t italic,
                        int32_t underline, int32_t strikeOut) {
  if (!font || face.empty()) return 0;
  FontKey key;
  key.face = std::string(CutOnCharBoundary(face, kFaceNameMax));
  key.height = height;
  key.weight = weight;
  key.italic = italic;
  key.underline = underline;
  key.strikeOut = strikeOut;
  // The new font is made before the object lets go of its own: one that
  // cannot be made (a height beyond any font) leaves the object's font
  // selected, so that the text goes on in it rather than in whatever font an
  // earlier text left selected.
  std::shared_ptr<GlyphFace> made = OpenGlyphFace(ResolvedKey(key));
  if (!made) return 0;
  // With A selected before this object's font B, this puts A back, so that making C stores A as
  // previous rather than B.
  ReleaseFontHandle(font);
  font->key = std::move(key);
  ForgetLastFont();
  font->font = made;
  font->previous = Select(std::move(made));
  return 1;
}

void ReleaseFontHandle(FontObject* font) {
  if (!font) return;
  // The previous face returns whatever is selected now, so objects whose fonts overlap need
  // releasing in reverse order.
  if (font->font) Select(std::move(font->previous));
  font->font.reset();
  font->previous.reset();
}

void FreeFontObject(FontObject* font) {
  if (!font) return;
  font->font.reset();
  font->previous.reset();
  font->glyphBuffer.clear();
  font->glyphBuffer.shrink_to_fit();
  font->glyphPitch = 0;
  font->valid = 0;
}

uint32_t HashFontObject(const FontObject* font) {
  if (!font) return 0;
  const FontKey& k = font->key;
  uint32_t sum = 0;
  // The cast keeps CP932 bytes from 0x80 up positive where char is signed.
  for (char c : k.face) sum += static_cast<uint8_t>(c);
  const uint32_t length = static_cast<uint32_t>(k.face.size());
  const uint32_t inner = 8u * static_cast<uint32_t>(k.height) + 7u * static_cast<uint32_t>(k.weight) +
                         6u * static_cast<uint32_t>(k.italic) + 5u * static_cast<uint32_t>(k.underline) +
                         4u * static_cast<uint32_t>(k.strikeOut) + 3u * static_cast<uint32_t>(font->outlineFlags) +
                         2u * font->textColour + font->outlineColour + 1u + sum;
  // Face "A" (length 1, sum 65), height 24, weight 400, all else 0: 2 x (192 + 2800 + 1 + 65) =
  // 6116.
  return (length + 1u) * inner;
}

bool SameFontKey(const FontObject& a, const FontObject& b) {
  // Keys compare as stored: height 0 differs from the default size written out.
  return a.key == b.key && a.outlineFlags == b.outlineFlags && a.textColour == b.textColour &&
         a.outlineColour == b.outlineColour;
}

std::shared_ptr<GlyphFace> SelectedFace() {
  std::lock_guard<std::mutex> lock(selectionMutex);
  // The caller's own reference keeps the face alive if the selection changes meanwhile.
  return selected;
}

TextMetrics SelectedTextMetrics() {
  std::shared_ptr<GlyphFace> face = SelectedFace();
  return face ? face->Metrics() : TextMetrics{};
}

void ClearFontSelection() {
  std::lock_guard<std::mutex> lock(selectionMutex);
  selected.reset();
  lastFont = FontObject{};
}

}  // namespace orv
