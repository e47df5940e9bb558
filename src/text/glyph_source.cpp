#include "text/glyph_source.h"

#include <mutex>
#include <vector>

#include "text/font_object.h"

namespace orv {

namespace {

std::mutex sourceMutex;
std::shared_ptr<GlyphSource> installed;  // null: the FreeType source on first use
std::shared_ptr<GlyphSource> running;
// Faces open now, shared between equal keys; entries expire with their face.
std::vector<std::pair<FontKey, std::weak_ptr<GlyphFace>>> openFaces;

}  // namespace

void InstallGlyphSource(std::shared_ptr<GlyphSource> source) {
  std::lock_guard<std::mutex> lock(sourceMutex);
  installed = std::move(source);
  running.reset();
  openFaces.clear();
}

std::shared_ptr<GlyphFace> OpenGlyphFace(const FontKey& key) {
  if (key.height == 0 || key.height > kMaxFontHeight || key.height < -kMaxFontHeight) return nullptr;
  std::lock_guard<std::mutex> lock(sourceMutex);
  std::erase_if(openFaces, [](const auto& entry) { return entry.second.expired(); });
  for (const auto& [openKey, face] : openFaces)
    if (openKey == key)
      if (auto shared = face.lock()) return shared;
  if (!running) running = installed ? installed : MakeFreeTypeSource();
  std::shared_ptr<GlyphFace> face = running->OpenFace(key);
  if (face) openFaces.emplace_back(key, face);
  return face;
}

int CloseGlyphSource() {
  ClearFontSelection();
  std::lock_guard<std::mutex> lock(sourceMutex);
  running.reset();
  openFaces.clear();
  return 1;
}

}  // namespace orv
