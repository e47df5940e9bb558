// CreateCube: six face images make a cube node.
#include <string>

#include "compositor/image.h"
#include "compositor/image_loader.h"
#include "core/text_helpers.h"
#include "scene/cube_node.h"
#include "script/commands_create.h"
#include "script/create_command.h"

namespace orv {

namespace {

// The images loaded for the faces; each is let go again when the command ends
// (the cube keeps copies of their pixels).
class LoadedFaces {
 public:
  ~LoadedFaces() {
    for (Image*& image : images_)
      if (image && !(image->format & ImageShared) && !image->owner) ReleaseImage(&image);
  }
  // Loads the faces in order up to the first one that is missing or not
  // square; true when all six are there.
  bool Load(const std::string (&names)[6]) {
    for (int f = 0; f < 6; ++f) {
      images_[f] = LoadImageByName(names[f]);
      if (!images_[f] || images_[f]->stride != images_[f]->rows) return false;
    }
    // Each the size of the one before it, the first that of the sixth.
    for (int f = 0; f < 6; ++f) {
      const Image* before = images_[(f + 5) % 6];
      if (images_[f]->width != before->width || images_[f]->rows != before->rows) return false;
    }
    return true;
  }
  const Image* const* faces() const { return images_; }

 private:
  Image* images_[6] = {};
};

}  // namespace

size_t CreateCubeCommand(CommandCall& call) {
  CreateCommand c(call);
  if (!c.Begin("CreateCube")) return c.Result();
  Argument name = c.Next(ArgQuoted);
  Argument priority = c.Next(ArgPlain);
  std::string files[6];
  for (int f = 0; f < 5; ++f) files[f] = std::string(c.Next(ArgQuoted).view());
  files[5] = std::string(c.Last(ArgQuoted).view());
  if (!IsIntegerText(priority.view())) return c.Result();
  LoadedFaces faces;
  if (!faces.Load(files) || !c.BuildPath(name)) return c.Result();
  c.SuspendFramesInBareBlock();
  CreateCubeNode(c.text(), c.ownerKey(), c.scope(), c.path(), TextToInt32(priority.view()), faces.faces());
  return c.Result();
}

}  // namespace orv
