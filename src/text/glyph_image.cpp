#include "text/glyph_image.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "compositor/image.h"
#include "compositor/image_object.h"
#include "text/font_object.h"
#include "text/glyph_cache.h"
#include "text/glyph_raster.h"

namespace orv {

namespace {

// Views handed out over cached images, each holding its image alive.
std::mutex lentMutex;
std::unordered_map<const Image*, std::shared_ptr<Image>>& Lent() {
  static auto* lent = new std::unordered_map<const Image*, std::shared_ptr<Image>>;
  return *lent;
}

int ReturnLentImage(Image** slot) {
  if (!slot || !*slot) return 0;
  Image* view = *slot;
  std::shared_ptr<Image> shown;  // let go after the mutex
  {
    std::lock_guard<std::mutex> lock(lentMutex);
    auto it = Lent().find(view);
    if (it != Lent().end()) {
      shown = std::move(it->second);
      Lent().erase(it);
    }
  }
  delete view;
  *slot = nullptr;
  return 1;
}

// A header over the image's pixels and rows, released by ReturnLentImage.
Image* LendImage(const std::shared_ptr<Image>& image) {
  if (!image) return nullptr;
  Image* view = NewImage();
  if (!view) return nullptr;
  view->format = image->format;
  view->stride = image->stride;
  view->rows = image->rows;
  view->width = image->width;
  view->height = image->height;
  view->pixels = image->pixels;
  view->rowTable = image->rowTable;
  view->release = ReturnLentImage;
  std::lock_guard<std::mutex> lock(lentMutex);
  Lent().emplace(view, image);
  return view;
}

}  // namespace

ImageObject* CreateGlyphImage(FontObject* font, uint32_t code, bool* fromCache) {
  if (fromCache) *fromCache = false;
  if (!font) return nullptr;
  // The layout places the glyph itself: a sprite geometry (tables for every
  // screen row) would only be zeroed and freed.
  ImageObject* object = AllocImageObjectWithoutGeometry();
  if (!object) return nullptr;
  std::shared_ptr<const TextImageEntry> entry;
  if (FindTextImage(nullptr, font, code, &entry, nullptr)) {
    object->image = LendImage(entry->image);
    if (!object->image) {
      FreeImageObject(&object);
      return nullptr;
    }
    if (fromCache) *fromCache = true;
    return object;
  }
  int32_t width = 128, height = 128;
  MeasureTextImage(code, &width, &height);
  if (font->Outlined()) width += 4, height += 4;
  object->image = CreateBlankImage(width, height, 0, 0);
  if (!object->image) {
    FreeImageObject(&object);
    return nullptr;
  }
  RasterizeGlyphs(font, nullptr, object->image->pixels, object->image->stride, object->image->rows, code);
  return object;
}

size_t LentGlyphImageCount() {
  std::lock_guard<std::mutex> lock(lentMutex);
  return Lent().size();
}

}  // namespace orv
