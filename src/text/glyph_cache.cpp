/*
 * Stores pre-rendered character images in two indexes over the same shared entries, one by id and
 * one by font hash and code. Rendering fills an entry before taking the mutex and then links it
 * into both maps; deleting unlinks it from both, so the two stay in step. Lookups compare the font
 * key inside a bucket, since different fonts may share a hash.
 */
#include "text/glyph_cache.h"

#include <climits>
#include <mutex>
#include <unordered_map>

#include "compositor/image.h"
#include "text/glyph_image.h"
#include "text/glyph_raster.h"

namespace orv {

namespace {

struct Cache {
  std::mutex mutex;
  // Entries by font hash and code, oldest first; and by id.
  std::unordered_map<uint64_t, std::vector<std::shared_ptr<TextImageEntry>>> byKey;
  std::unordered_map<uint32_t, std::shared_ptr<TextImageEntry>> byId;
  uint32_t nextId = 1;
};

Cache& TheCache() {
  static Cache* cache = new Cache;  // outlives every thread that may still look up
  return *cache;
}

// The hash fills the high 32 bits and the code the low ones: hash 2 with code 0x41 gives
// 0x200000041.
uint64_t BucketOf(uint32_t hash, uint32_t code) { return uint64_t{hash} << 32 | code; }

std::shared_ptr<Image> ShareImage(Image* image) {
  return std::shared_ptr<Image>(image, [](Image* i) { ReleaseImage(&i); });
}

}  // namespace

int InitGlyphCache() {
  Cache& cache = TheCache();
  decltype(cache.byKey) byKey;
  decltype(cache.byId) byId;
  {
    // Swapping under the lock leaves the old entries to the locals, which are destroyed at return
    // with the mutex free. nextId is kept, so numbering goes on from where it was.
    std::lock_guard<std::mutex> lock(cache.mutex);
    byKey.swap(cache.byKey);
    byId.swap(cache.byId);
  }
  ClearFontSelection();
  ForgetMadeGlyphImages();
  return 1;
}

int32_t RenderTextImage(FontObject* font, uint32_t code) {
  if (!font) return 0;
  int32_t width = 0, height = 0;
  if (!MeasureTextImage(code, &width, &height)) return -1;
  if (font->Outlined()) width += 4, height += 4;
  Image* made = CreateBlankImage(width, height, 0, 0);
  if (!made) return -1;
  auto entry = std::make_shared<TextImageEntry>();
  entry->image = ShareImage(made);
  if (!RasterizeGlyphs(font, &entry->metrics, made->pixels, made->stride, made->rows, code)) return -1;
  entry->textMetrics = SelectedTextMetrics();
  // Read after RasterizeGlyphs, because that call fills the font's buffer and pitch.
  entry->glyphBytes = font->glyphBuffer;
  entry->glyphPitch = font->glyphPitch;
  entry->fontHash = HashFontObject(font);
  entry->font.key = font->key;
  entry->font.outlineFlags = font->outlineFlags;
  entry->font.textColour = font->textColour;
  entry->font.outlineColour = font->outlineColour;
  entry->key = code;

  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  // Ids from a counter: 1..INT32_MAX, skipping ids still in use.
  uint32_t id;
  do {
    id = cache.nextId;
    // After 2147483647 the counter returns to 1, so the cast at the end can't turn an id into 0 or
    // a negative result.
    cache.nextId = cache.nextId >= INT32_MAX ? 1 : cache.nextId + 1;
  } while (cache.byId.count(id));
  entry->id = id;
  cache.byId.emplace(id, entry);
  // Rendering the same font and code again appends a second entry; FindTextImage keeps returning
  // the older one until that is deleted.
  cache.byKey[BucketOf(entry->fontHash, code)].push_back(entry);
  return static_cast<int32_t>(id);
}

int FindTextImage(TextMetrics* textMetrics, const FontObject* font, uint32_t key,
                  std::shared_ptr<const TextImageEntry>* entry, GlyphMetrics* metrics) {
  if (!font) return 0;
  const uint32_t hash = HashFontObject(font);
  std::shared_ptr<const TextImageEntry> found;
  {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto it = cache.byKey.find(BucketOf(hash, key));
    if (it == cache.byKey.end()) return 0;
    for (const auto& candidate : it->second)
      if (SameFontKey(candidate->font, *font)) {
        found = candidate;
        break;
      }
  }
  // From here found holds its own reference, so the copies need no lock even if the entry is
  // deleted meanwhile.
  if (!found) return 0;
  if (textMetrics) *textMetrics = found->textMetrics;
  if (metrics) *metrics = found->metrics;
  if (entry) *entry = std::move(found);
  return 1;
}

int DeleteTextImage(uint32_t id) {
  std::shared_ptr<TextImageEntry> gone;  // released after the mutex
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  auto it = cache.byId.find(id);
  if (it == cache.byId.end()) return 0;
  gone = std::move(it->second);
  cache.byId.erase(it);
  auto bucket = cache.byKey.find(BucketOf(gone->fontHash, gone->key));
  if (bucket != cache.byKey.end()) {
    // Matches by pointer, so other entries with the same font and code stay.
    std::erase(bucket->second, gone);
    if (bucket->second.empty()) cache.byKey.erase(bucket);
  }
  return 1;
}

size_t TextImageCount() {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  return cache.byId.size();
}

}  // namespace orv

namespace orv {

void SeedTextImageIds(uint32_t next) {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.nextId = next == 0 || next > INT32_MAX ? 1 : next;
}

}  // namespace orv
