/*
 * Gives out glyph faces by font key and keeps the glyphs each face has read. An open request looks
 * first among the faces still alive, held by weak pointers, and only then asks the running source
 * for a new one. A short list of strong pointers keeps the newest faces alive between uses. One
 * mutex guards the source and both lists; each face guards its own glyph store with another, so
 * reading glyphs does not hold up opening faces.
 */
#include "text/glyph_source.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "text/font_object.h"
#include "text/glyph_image.h"

namespace orv {

namespace {

std::mutex sourceMutex;
std::shared_ptr<GlyphSource> installed;  // null: the FreeType source on first use
std::shared_ptr<GlyphSource> running;
// Faces open now, shared between equal keys; entries expire with their face.
std::vector<std::pair<FontKey, std::weak_ptr<GlyphFace>>> openFaces;
// The faces opened last, newest first, held open for the next font of their key.
std::vector<std::shared_ptr<GlyphFace>> keptFaces;

// With sourceMutex held: the face becomes the newest kept one.
void KeepFace(const std::shared_ptr<GlyphFace>& face) {
  // With A, B, C, D kept, opening C again gives C, A, B, D; a new face E then drops D from the
  // back.
  auto at = std::find(keptFaces.begin(), keptFaces.end(), face);
  if (at == keptFaces.end()) {
    if (keptFaces.size() >= kKeptFaces) keptFaces.pop_back();
    at = keptFaces.insert(keptFaces.begin(), face);
  }
  std::rotate(keptFaces.begin(), at, at + 1);
}

}  // namespace

void InstallGlyphSource(std::shared_ptr<GlyphSource> source) {
  std::lock_guard<std::mutex> lock(sourceMutex);
  installed = std::move(source);
  running.reset();
  openFaces.clear();
  keptFaces.clear();
}

std::shared_ptr<GlyphFace> OpenGlyphFace(const FontKey& key) {
  if (key.height == 0 || key.height > kMaxFontHeight || key.height < -kMaxFontHeight) return nullptr;
  std::lock_guard<std::mutex> lock(sourceMutex);
  std::erase_if(openFaces, [](const auto& entry) { return entry.second.expired(); });
  // A holder may let its face go without the mutex, so an entry can expire even after the sweep
  // above; lock() then gives null and the face is opened anew.
  for (const auto& [openKey, face] : openFaces)
    if (openKey == key)
      if (auto shared = face.lock()) {
        KeepFace(shared);
        return shared;
      }
  if (!running) running = installed ? installed : MakeFreeTypeSource();
  std::shared_ptr<GlyphFace> face = running->OpenFace(key);
  if (face) {
    openFaces.emplace_back(key, face);
    KeepFace(face);
  }
  return face;
}

int CloseGlyphSource() {
  ClearFontSelection();
  ForgetMadeGlyphImages();
  std::lock_guard<std::mutex> lock(sourceMutex);
  // The installed source is left in place, so a face opened later goes through it again.
  running.reset();
  openFaces.clear();
  keptFaces.clear();
  return 1;
}

std::shared_ptr<const GlyphBitmap> GlyphFace::Glyph(uint32_t code, bool quarterTurn) {
  // The low bit holds the turn: code 0x815C turned gives 0x102B9, upright 0x102B8.
  const uint64_t key = uint64_t{code} << 1 | (quarterTurn ? 1 : 0);
  {
    std::lock_guard<std::mutex> lock(keptMutex_);
    if (auto it = kept_.find(key); it != kept_.end()) return it->second;
  }
  auto read = std::make_shared<GlyphBitmap>();
  if (!ReadGlyph(code, quarterTurn, *read)) return nullptr;
  read->levels.shrink_to_fit();
  const size_t bytes = sizeof(GlyphBitmap) + read->levels.size();
  // The read ran without the mutex, so two threads may have read the same glyph; emplace keeps the
  // first, both return it, and its bytes are counted once.
  std::lock_guard<std::mutex> lock(keptMutex_);
  if (keptBytes_ + bytes > kKeptGlyphBytes) {
    kept_.clear();
    keptBytes_ = 0;
  }
  const auto [it, added] = kept_.emplace(key, std::move(read));
  if (added) keptBytes_ += bytes;
  return it->second;
}

}  // namespace orv
