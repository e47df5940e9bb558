// The record sections of a node's pictures: the sprite, the held image and
// the node whose image the sprite shows. An image that belongs to the node and
// exists in no file (a capture, a movie frame, a composed picture: format bit
// 0x10) is stored with the slot as a raw image and named in the record.
#include <algorithm>

#include "compositor/blend_workers.h"
#include "compositor/image.h"
#include "compositor/image_decoders.h"
#include "compositor/image_filters.h"
#include "compositor/image_object.h"
#include "platform/byte_reader.h"
#include "scene/change_cores.h"
#include "scene/node_record.h"
#include "scene/scene_node.h"

namespace orv {

namespace {

constexpr uint16_t kGeneratedFormatBit = 0x10;

// Stores the image as the slot's next generated image; false when it cannot.
bool StoreGeneratedImage(const Image* image, SnapshotImages& images, std::string& reference) {
  if (!images.images || static_cast<int>(images.images->size()) >= kMaxGeneratedImages) return false;
  GeneratedImage stored;
  stored.name = GeneratedImageName(images.slot, static_cast<int>(images.images->size()));
  if (!EncodeRawImage(image, stored.bytes)) return false;
  reference = stored.name;
  images.images->push_back(std::move(stored));
  return true;
}

// The generated flag with its format word and reference. False (nothing
// written) when the image had to be stored and could not be.
bool WriteGeneratedPart(const Image* image, bool generated, ByteWriter& out, SnapshotImages& images) {
  std::string reference;
  if (generated && !StoreGeneratedImage(image, images, reference)) {
    images.failed = true;
    return false;
  }
  out.U32(generated ? 1 : 0);
  if (generated) {
    out.U16(image->format);
    WriteRecordString(out, reference);
  }
  return true;
}

bool ReadGeneratedPart(ByteReader& in, ImagePartRecord& r) {
  if (!ReadRecordFlag(in, r.generated)) return false;
  if (!r.generated) return true;
  r.format = in.U16();
  return ReadRecordString(in, r.reference, 63);
}

void ReadFilterCodes(ByteReader& in, ImagePartRecord& r) {
  r.blurCode = in.I32();
  r.toneCode = in.I32();
}

// Puts a generated image in place of the object's image; the node owns it.
bool ReplaceWithGenerated(SceneNode& node, ImageObject& object, const ImagePartRecord& r,
                          GeneratedImageReader reader) {
  Image* image = reader ? reader(r.reference, r.format) : nullptr;
  if (!image) return false;
  if (object.ownsImage && object.image && !(object.image->format & ImageShared)) ReleaseImage(&object.image);
  image->format = r.format & static_cast<uint16_t>(~ImageShared);
  image->owner = &node;
  object.image = image;
  object.ownsImage = 1;
  return true;
}

// A blur or tone the image had: applied again on the node's own copy. A
// generated image was stored with its filters in its pixels.
void ReapplyFilters(SceneNode& node, const ImagePartRecord& r) {
  if (r.generated || (r.blurCode == 0 && r.toneCode == 0)) return;
  Image* image = MakeNodeImageOwn(node);
  if (!image) return;
  if (r.blurCode != 0) ApplyImageBlur(image, r.blurCode);
  if (r.toneCode != 0) ApplyImageColorFilter(r.toneCode, image);
}

}  // namespace

bool WriteSpriteRecord(const SceneNode& node, ByteWriter& out, SnapshotImages& images) {
  const ImageObject* sprite = node.sprite.get();
  const bool present = sprite && sprite->geometry;
  out.U32(present ? 1 : 0);
  if (!present) return true;
  out.U32(sprite->owner ? sprite->owner->id : 0);
  out.I32(sprite->ownsImage);
  out.I32(sprite->x);
  out.I32(sprite->y);
  out.U8(sprite->opacity);
  out.I32(static_cast<int32_t>(sprite->blendMode));
  out.I32(sprite->geometry->vertexCount);
  WriteGeometrySnapshot(out, *sprite->geometry, false);
  const Image* image = sprite->image;
  const bool belongs = image && image->owner == &node;
  out.U32(belongs ? 1 : 0);
  if (belongs) {
    const bool generated = sprite->ownsImage && (image->format & kGeneratedFormatBit);
    if (!WriteGeneratedPart(image, generated, out, images)) return false;
  }
  out.I32(image ? image->blurCode : 0);
  out.I32(image ? image->toneCode : 0);
  return true;
}

bool ReadSpriteRecord(ByteReader& in, SpriteRecord& r) {
  if (!ReadRecordFlag(in, r.present)) return false;
  if (!r.present) return true;
  r.owner = in.U32();
  r.ownsImage = in.I32();
  r.x = in.I32();
  r.y = in.I32();
  r.opacity = in.U8();
  r.blendMode = in.I32();
  r.vertexCount = in.I32();
  if (!in.ok() || !ValidVertexCount(r.vertexCount) || (r.ownsImage != 0 && r.ownsImage != 1)) return false;
  if (!ReadGeometrySnapshot(in, r.geometry, false)) return false;
  if (!ReadRecordFlag(in, r.image.belongs)) return false;
  if (r.image.belongs && !ReadGeneratedPart(in, r.image)) return false;
  ReadFilterCodes(in, r.image);
  return in.ok();
}

bool RestoreSpriteRecord(SceneNode& node, const SpriteRecord& r, GeneratedImageReader reader) {
  if (!r.present) return true;
  ImageObject* sprite = node.sprite.get();
  if (!sprite || !sprite->geometry) return false;
  if (r.image.generated && !ReplaceWithGenerated(node, *sprite, r.image, reader)) return false;
  sprite->x = r.x;
  sprite->y = r.y;
  sprite->opacity = r.opacity;
  sprite->geometry->vertexCount = r.vertexCount;
  ApplyGeometrySnapshot(r.geometry, false, *sprite->geometry);
  ReapplyFilters(node, r.image);
  SelectBlendKernels(sprite, static_cast<uint32_t>(r.blendMode));
  return true;
}

bool WriteHeldImageRecord(const SceneNode& node, ByteWriter& out, SnapshotImages& images) {
  const ImageObject* held = node.heldImage.OwnedBy(&node) ? node.heldImage.get() : nullptr;
  out.U32(held ? 1 : 0);
  if (!held) return true;
  const Image* image = held->image;
  const bool generated = image && image->owner == &node && (image->format & kGeneratedFormatBit);
  if (!WriteGeneratedPart(image, generated, out, images)) return false;
  out.I32(image ? image->blurCode : 0);
  out.I32(image ? image->toneCode : 0);
  return true;
}

bool ReadHeldImageRecord(ByteReader& in, HeldImageRecord& r) {
  if (!ReadRecordFlag(in, r.present)) return false;
  if (!r.present) return true;
  r.image.belongs = true;
  if (!ReadGeneratedPart(in, r.image)) return false;
  ReadFilterCodes(in, r.image);
  return in.ok();
}

bool RestoreHeldImageRecord(SceneNode& node, const HeldImageRecord& r, GeneratedImageReader reader) {
  if (!r.present) return true;
  ImageObject* held = node.heldImage.OwnedBy(&node) ? node.heldImage.get() : nullptr;
  if (!held) return false;
  if (r.image.generated && !ReplaceWithGenerated(node, *held, r.image, reader)) return false;
  return true;
}

void WriteImageSourceRecord(const SceneNode& node, ByteWriter& out, const std::vector<SceneNode*>& drawList) {
  const SceneNode* source = node.sprite && node.spriteImageOwner != &node ? node.spriteImageOwner : nullptr;
  out.U32(source ? 1 : 0);
  if (!source) return;
  // A node that is not listed any more has no identity a load could find.
  const bool listed = std::find(drawList.begin(), drawList.end(), source) != drawList.end();
  out.U32(listed ? source->id : 0);
}

bool ReadImageSourceRecord(ByteReader& in, ImageSourceRecord& r) {
  if (!ReadRecordFlag(in, r.present)) return false;
  if (r.present) r.id = in.U32();
  return in.ok();
}

}  // namespace orv
