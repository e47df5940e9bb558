// Checks a whole frames block before a load tears anything down: a block that
// passes can be replayed record by record without a record failing on its
// bytes, and runs nothing but create and load commands.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "compositor/image.h"
#include "compositor/image_decoders.h"
#include "core/disk_path.h"
#include "core/save_block_header.h"
#include "platform/byte_reader.h"
#include "save/scene_snapshot.h"
#include "script/command_dispatch.h"

namespace orv {

namespace {

bool Fail(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

// The generated images a record names: the sprite's and the held image's.
bool CheckImageReference(const ImagePartRecord& image, const SnapshotCheck& check, std::string* why) {
  if (!image.generated) return true;
  if (!IsGeneratedImageName(image.reference, check.slot))
    return Fail(why, "generated image reference not of this slot: " + image.reference);
  if (check.saveFolder.empty()) return true;
  Image* read = ReadGeneratedImage(check.saveFolder, image.reference, image.format);
  if (!read) return Fail(why, "generated image does not read: " + image.reference);
  ReleaseImage(&read);
  return true;
}

}  // namespace

Image* ReadGeneratedImage(std::string_view saveFolder, std::string_view reference, uint16_t format) {
  // Only the exact form "images\SSSS_IIII.kvf" is opened, directly under the
  // save folder: nothing of the game folder can stand in for it.
  if (reference.size() != 20 || reference.substr(0, 7) != "images\\") return nullptr;
  for (size_t i = 7; i < 16; ++i) {
    const char c = reference[i];
    if (i == 11 ? c != '_' : (c < '0' || c > '9')) return nullptr;
  }
  if (reference.substr(16) != ".kvf") return nullptr;
  std::string path(saveFolder);
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += reference;
  FILE* file = OpenDiskFile(path, "rb");
  if (!file) return nullptr;
  std::vector<uint8_t> bytes;
  const uint64_t cap = kRawImageHeadBytes + kMaxDecodedBytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    if (bytes.size() + n > cap) {
      std::fclose(file);
      return nullptr;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  std::fclose(file);
  Image* image = DecodeRawImage(bytes.data(), bytes.size());
  if (image) image->format = format & static_cast<uint16_t>(~ImageShared);
  return image;
}

bool ValidateSceneSnapshot(std::span<const uint8_t> block, const SnapshotCheck& check, std::string* why) {
  ByteReader in(block.data(), block.size());
  SaveBlockHeader head;
  if (!ReadSaveBlockHeader(in, head)) return Fail(why, "frames block shorter than its head");
  // The magic is not checked.
  if (head.marker != kSaveBlockMarker) return Fail(why, "frames block marker");
  const uint32_t count = head.count;
  if (head.totalSize != block.size()) return Fail(why, "frames block size");
  if (!in.NeedRecords(count, 4 + kSmallRecordBytes, block.size())) return Fail(why, "frames block record count");
  auto record = std::make_unique<ParsedNodeRecord>();
  for (uint32_t i = 0; i < count; ++i) {
    const std::string at = "record " + std::to_string(i) + ": ";
    const uint32_t size = in.U32();
    if (!in.ok() || !ValidRecordSize(size) || !in.Need(size)) return Fail(why, at + "size");
    const std::span<const uint8_t> bytes(in.cursor(), size);
    in.Skip(size);
    *record = ParsedNodeRecord{};
    std::string fault;
    if (!ParseNodeRecord(bytes, *record, &fault)) return Fail(why, at + fault);
    const ParsedNodeRecord& r = *record;
    if (std::find(check.ownerKeys.begin(), check.ownerKeys.end(), static_cast<uint32_t>(r.ownerKey)) ==
        check.ownerKeys.end())
      return Fail(why, at + "owner key names no saved script context");
    if (!IsReplayableCommandText(r.commandText)) return Fail(why, at + "command text is not a create or load command");
    if (r.name.empty()) return Fail(why, at + "no name");
    if (!CheckImageReference(r.sprite.image, check, why) || !CheckImageReference(r.held.image, check, why))
      return Fail(why, at + (why ? *why : std::string()));
  }
  if (in.remaining() != 0) return Fail(why, "bytes after the last record");
  return true;
}

}  // namespace orv
