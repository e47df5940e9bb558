#include "scene/mask_node.h"

#include <new>

#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "media/movie_texture.h"
#include "scene/creation_cores.h"
#include "scene/held_image_node.h"
#include "scene/scene_draw.h"
#include "scene/scene_engine.h"
#include "scene/scene_node.h"

namespace orv {

namespace {

// Pixels whose alpha is 0 carry no mask: clear them to black.
void ClearTransparentPixels(Image& image) {
  for (int32_t r = 0; r < image.rows; ++r) {
    uint32_t* row = image.rowTable[r];
    for (int32_t x = 0; x < image.stride; ++x)
      if ((row[x] >> 24) == 0) row[x] = 0;
  }
}

}  // namespace

NodeCanvas::~NodeCanvas() {
  if (mask) {
    mask->sprite = nullptr;  // the shared pointer below owns the object
    FreeMaskCanvas(&mask);
  }
}

namespace {

// The canvas over a mask picture the node will share: an image object of its
// own (alpha-0 pixels cleared first) or a movie's image.
int MakeChildCanvas(std::shared_ptr<ImageObject> shared, SceneNode& node, int32_t value, void* movie) {
  ImageObject* imageObject = shared.get();
  if (!imageObject || !imageObject->image || !imageObject->image->rowTable || !imageObject->geometry) return 0;
  auto canvas = std::shared_ptr<NodeCanvas>(new (std::nothrow) NodeCanvas());
  if (!canvas) return 0;
  canvas->mask = AllocMaskCanvas();
  if (!canvas->mask) return 0;
  if (!movie) ClearTransparentPixels(*imageObject->image);

  Image& picture = canvas->picture;
  picture.format = ImageFormatCanvas;
  picture.stride = picture.width = kMaskCanvasWidth;
  picture.rows = picture.height = kMaskCanvasRows;
  picture.pixels = canvas->mask->pixels;
  picture.rowTable = canvas->mask->rowTable;

  PlaceNodeSprite(node, *imageObject, node.priority);
  imageObject->owner = &node;
  Image* image = imageObject->image;
  if ((movie || imageObject->ownsImage) && !(image->format & ImageShared)) {
    image->owner = &node;
  } else if (image->owner && image->owner != &node && !(image->format & ImageShared)) {
    node.spriteImageOwner = image->owner;  // the mask is another node's picture: it goes with that node
  }
  node.sprite = std::move(shared);
  canvas->sprite = node.sprite;
  canvas->mask->sprite = imageObject;
  canvas->mask->movie = movie;
  canvas->mask->owner = &node;
  canvas->mask->changed = 1;
  canvas->mask->value = value;
  node.childCanvas.ptr = std::move(canvas);
  node.childCanvas.owner = &node;
  node.composeSlot = ComposeNodeCanvas;
  MarkWholeScreenDirty();
  return 1;
}

}  // namespace

int CreateChildCanvas(ImageObject* imageObject, SceneNode& node, int32_t value) {
  if (!imageObject || !imageObject->image || !imageObject->image->rowTable || !imageObject->geometry) return 0;
  // Borrowed until the canvas is made: a failure leaves the object to the caller.
  if (!MakeChildCanvas(std::shared_ptr<ImageObject>(imageObject, [](ImageObject*) {}), node, value, nullptr))
    return 0;
  node.sprite = ShareImageObject(imageObject);
  node.childCanvas.get()->sprite = node.sprite;
  return 1;
}

int ComposeNodeCanvas(SceneNode& node) {
  NodeCanvas* own = node.childCanvas.OwnedBy(&node) ? node.childCanvas.get() : nullptr;
  if (!own || !own->mask) return 1;
  const NodeCanvas* above = node.parent ? node.parent->childCanvas.get() : nullptr;
  return ComposeMaskCanvas(own->mask, above ? above->mask : nullptr);
}

namespace {

// The shared steps of both mask cores: the node placed by the size of its mask
// picture (borrowed while placing), without the parent's offsets unless they
// are kept; then its slots once it has its canvas.
bool PlaceMaskNode(NodeCreation& creation, SceneNode& node, ImageObject* picture, std::string_view posX,
                   std::string_view posY, std::string_view keepOffset, int32_t priority) {
  if (!IsTrueWord(keepOffset)) {
    node.inheritPosition = 0;
    node.parentOffsetX = node.parentOffsetY = 0;
  }
  node.sprite = std::shared_ptr<ImageObject>(picture, [](ImageObject*) {});
  const bool placed = creation.Place(posX, posY);
  node.sprite.reset();
  node.priority = priority;
  return placed;
}

int FinishMaskNode(NodeCreation& creation, SceneNode& node, uint32_t pumpSlot) {
  node.textSlot = kIdleSlot;
  node.moviePumpSlot = pumpSlot;
  node.enterHook = kIdleSlot;
  node.effectUpdateSlot = nullptr;
  node.drawSlot = kComposeCanvasSlot;
  MarkNodeDirty(node);
  if (!IsFrameThreadRunning()) ComposeNodeCanvas(node);
  return creation.Succeed();
}

}  // namespace

int CreateMaskNode(std::string_view commandText, int32_t ownerKey, std::string_view scope, std::string_view path,
                   int32_t priority, std::string_view posX, std::string_view posY, ImageObject* imageObject,
                   std::string_view keepOffset, int32_t value) {
  if (!imageObject || !imageObject->image || !imageObject->geometry) return 0;
  NodeCreation creation(path, ownerKey, scope, commandText);
  SceneNode* node = creation.node();
  if (!node || !PlaceMaskNode(creation, *node, imageObject, posX, posY, keepOffset, priority)) return 0;
  if (!CreateChildCanvas(imageObject, *node, value)) return 0;
  return FinishMaskNode(creation, *node, kIdleSlot);
}

int CreateMovieMaskNode(std::string_view commandText, int32_t ownerKey, std::string_view scope,
                        std::string_view path, int32_t priority, std::string_view posX, std::string_view posY,
                        std::shared_ptr<MovieTexture> movie, std::string_view keepOffset, int32_t value) {
  if (!movie || !movie->image || !movie->image->image || !movie->image->geometry) return 0;
  NodeCreation creation(path, ownerKey, scope, commandText);
  SceneNode* node = creation.node();
  if (!node) return 0;
  node->movie = movie;  // from here the node's freeing releases the movie
  if (!PlaceMaskNode(creation, *node, movie->image.get(), posX, posY, keepOffset, priority)) return 0;
  if (!MakeChildCanvas(movie->image, *node, value, movie.get())) return 0;
  movie->ownerNode = node;
  return FinishMaskNode(creation, *node, kMovieFramePumpSlot);
}

}  // namespace orv
