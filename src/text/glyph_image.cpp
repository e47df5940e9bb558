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

std::shared_ptr<Image> ShareImage(Image* image) {
  return std::shared_ptr<Image>(image, [](Image* i) { ReleaseImage(&i); });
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

// Glyph images the maker rasterised, kept per face read, font (whole key and
// colours) and code, and lent like the text-image cache's: glyph images are
// only read once made, so the glyphs of a text that repeat a character, and
// the next text in the same font, show the image made first instead of
// allocating and drawing their own. Up to kMadeBytes of images are kept; past
// that the store starts afresh (images still shown live on in their views).
struct MadeImage {
  std::weak_ptr<GlyphFace> face;  // the selected face it was read from
  FontObject font;                // the key only
  uint32_t code = 0;
  std::shared_ptr<Image> image;
};
constexpr size_t kMadeBytes = size_t{16} << 20;
std::mutex madeMutex;
struct MadeStore {
  std::unordered_multimap<uint64_t, MadeImage> images;
  size_t bytes = 0;
};
MadeStore& Made() {
  static auto* made = new MadeStore;
  return *made;
}

uint64_t MadeSlot(const FontObject* font, uint32_t code) { return uint64_t{HashFontObject(font)} << 32 | code; }

std::shared_ptr<Image> FindMadeImage(const GlyphFace* face, const FontObject* font, uint32_t code) {
  if (!face) return nullptr;
  std::lock_guard<std::mutex> lock(madeMutex);
  const auto [from, to] = Made().images.equal_range(MadeSlot(font, code));
  for (auto it = from; it != to; ++it)
    if (it->second.code == code && SameFontKey(it->second.font, *font) && it->second.face.lock().get() == face)
      return it->second.image;
  return nullptr;
}

void KeepMadeImage(const std::shared_ptr<GlyphFace>& face, const FontObject* font, uint32_t code,
                   const std::shared_ptr<Image>& image) {
  MadeImage made;
  made.face = face;
  made.font.key = font->key;
  made.font.outlineFlags = font->outlineFlags;
  made.font.textColour = font->textColour;
  made.font.outlineColour = font->outlineColour;
  made.code = code;
  made.image = image;
  const size_t bytes = sizeof(MadeImage) + ImageBlockPixels(image.get()) * 4;
  MadeStore discarded;  // let go after the mutex
  std::lock_guard<std::mutex> lock(madeMutex);
  MadeStore& store = Made();
  if (store.bytes + bytes > kMadeBytes) std::swap(store, discarded);
  store.images.emplace(MadeSlot(font, code), std::move(made));
  store.bytes += bytes;
}

}  // namespace

void ForgetMadeGlyphImages() {
  MadeStore discarded;
  std::lock_guard<std::mutex> lock(madeMutex);
  std::swap(Made(), discarded);
}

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
  const std::shared_ptr<GlyphFace> face = SelectedFace();  // the face the glyph is read from
  if (std::shared_ptr<Image> made = FindMadeImage(face.get(), font, code)) {
    object->image = LendImage(made);
    if (!object->image) FreeImageObject(&object);
    return object;
  }
  int32_t width = 128, height = 128;
  MeasureTextImage(code, &width, &height);
  if (font->Outlined()) width += 4, height += 4;
  Image* image = CreateBlankImage(width, height, 0, 0);
  if (!image) {
    FreeImageObject(&object);
    return nullptr;
  }
  // A glyph that cannot be read stays a blank image of its own: a later read
  // may succeed.
  if (!RasterizeGlyphs(font, nullptr, image->pixels, image->stride, image->rows, code)) {
    object->image = image;
    return object;
  }
  const std::shared_ptr<Image> made = ShareImage(image);
  if (face && face == SelectedFace()) KeepMadeImage(face, font, code, made);
  object->image = LendImage(made);
  if (!object->image) FreeImageObject(&object);
  return object;
}

size_t LentGlyphImageCount() {
  std::lock_guard<std::mutex> lock(lentMutex);
  return Lent().size();
}

}  // namespace orv
