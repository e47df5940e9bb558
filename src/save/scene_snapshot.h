// The scene of a saved game: the frames block "KVSD" of a slot, one record per
// saved node of the normal screen in creation order. Each record holds the
// command text that made the node and the sections of its state (each written
// and read by the code of its payload, scene/node_record.h); this layer orders
// the sections, heads the block, checks a whole block before anything is torn
// down and rebuilds the scene from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scene/node_record.h"

namespace orv {

class ByteWriter;
struct SceneNode;

// The block's magic; its head is the shared SaveBlockHeader.
inline constexpr std::string_view kSceneSnapshotMagic = "KVSD";

// Record sizes: the small and the large fixed size, and the step of a record
// whose content fits neither (a text with a trail, many live voices, a long
// command text).
inline constexpr uint32_t kSmallRecordBytes = 2048;
inline constexpr uint32_t kLargeRecordBytes = 30720;
inline constexpr uint32_t kRecordSizeStep = 4096;
// The largest record a block may hold.
inline constexpr uint32_t kMaxRecordBytes = 1u << 20;

// The size of a record whose content is contentBytes long: the large size for
// a node with a text object, an active trail or a layer effect, else the small
// size; the smallest multiple of 4096 that holds it when the content does not fit.
uint32_t NodeRecordSize(const SceneNode& node, size_t contentBytes);
// True for a size a record may declare.
bool ValidRecordSize(uint32_t size);

// The content of one node's record (without its zero fill). drawList is the
// list the snapshot walks (an image-source node outside it is saved as id 0).
// False when a generated image could not be stored: the snapshot then fails.
bool SerializeNode(const SceneNode& node, ByteWriter& out, SnapshotImages& images,
                   const std::vector<SceneNode*>& drawList);

// The frames block of the current scene for slot, and the generated images it
// names (written by the slot store with the slot). Walks a copy of the normal
// screen's draw list sorted by creation under the scene lock; saves the nodes
// that are in snapshots and not hidden. False (why set) while quitting or when
// a generated image cannot be stored.
bool BuildSceneSnapshot(int slot, std::vector<uint8_t>& frames, std::vector<GeneratedImage>& images,
                        std::string* why);

// A record read back, every section checked.
struct ParsedNodeRecord {
  int32_t ownerKey = -1;
  uint32_t id = 0;
  TextSettingsRecord textSettings;
  std::string commandText, scope, name, parentPath, alias;
  uint32_t idAgain = 0;
  std::array<uint32_t, 4> focus{};  // left, right, up, down
  NodeWordsRecord words;
  OffsetRecord offset;
  CubeRecord cube;
  ClipRecord clip;
  CanvasRecord canvas;
  SpriteRecord sprite;
  HeldImageRecord held;
  TextObjectRecord text;
  ActionsRecord actions;
  TrailRecord trail;
  EffectRecord effect;
  SoundRecord sound;
  MovieRecord movie;
  SlotsRecord slots;
  SliderRecordSection slider;
  LoopPointsRecord loopPoints;
  ImageSourceRecord imageSource;
  ChoiceRecord choice;
  SoundEffectRecord soundEffect;
};

// Reads one record (its declared bytes). False, with why, at the first fault.
bool ParseNodeRecord(std::span<const uint8_t> record, ParsedNodeRecord& out, std::string* why);

// What a whole frames block is checked against.
struct SnapshotCheck {
  int slot = 0;
  // The owner keys of the saved script contexts (from the script-state block).
  std::span<const uint32_t> ownerKeys;
  // The save folder (engine path) holding "images\...", or empty to skip
  // reading the generated images.
  std::string saveFolder;
};

// Checks the whole block before anything runs: head and marker, every
// record's size inside the block, every section, owner keys, replayable
// command texts, and generated-image references of this slot that read as
// raw images. False with why at the first fault.
bool ValidateSceneSnapshot(std::span<const uint8_t> block, const SnapshotCheck& check, std::string* why);

// Reads a generated image named by its reference directly under the save
// folder (never through the game folder); null when it is missing or corrupt.
struct Image* ReadGeneratedImage(std::string_view saveFolder, std::string_view reference, uint16_t format);

}  // namespace orv
