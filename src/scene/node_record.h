// The sections of a saved node record, each written, read and put back by the
// code of the payload it belongs to. A record is little-endian; a string is
// its bytes followed by four zero bytes; a flag is a 32-bit 0 or 1 that says
// whether its section follows. The readers only accept what a writer can
// give (flags 0 or 1, strings ending inside the record, counts and indexes in
// range), so a record that reads cleanly can be put back without further
// checks; the restores run under the scene lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compositor/geometry_snapshot.h"
#include "scene/action_state.h"

namespace orv {

class ByteReader;
class ByteWriter;
struct SceneNode;

// ---- Fields -------------------------------------------------------------

void WriteRecordString(ByteWriter& out, std::string_view text);
// The bytes up to the first zero, which must start four zero bytes inside the
// record, at most limit bytes long. False otherwise.
bool ReadRecordString(ByteReader& in, std::string& out, size_t limit);
// A flag: false unless it reads 0 or 1.
bool ReadRecordFlag(ByteReader& in, bool& present);

// ---- Generated images ----------------------------------------------------

// An image that exists in no file, stored with the slot as a raw image.
struct GeneratedImage {
  std::string name;            // as the record names it: "images\0003_0000.kvf"
  std::vector<uint8_t> bytes;  // the raw image file
};

// What the image sections need while a snapshot is taken: the slot and the
// generated images so far (numbered in order from 0).
struct SnapshotImages {
  int slot = 0;
  std::vector<GeneratedImage>* images = nullptr;
  bool failed = false;  // an image could not be stored: the snapshot fails
};

// The most generated images one slot holds.
inline constexpr int kMaxGeneratedImages = 1000;
// The reference of generated image index of slot: "images\SSSS_IIII.kvf".
std::string GeneratedImageName(int slot, int index);
// True when name is exactly such a reference of this slot.
bool IsGeneratedImageName(std::string_view name, int slot);

// Where a restore finds a generated image by its reference (the save folder's
// reader, installed by the save layer); null reads nothing.
using GeneratedImageReader = struct Image* (*)(std::string_view reference, uint16_t format);

// ---- Sections ------------------------------------------------------------

// 3. The text settings in force when the text was laid out.
struct TextSettingsRecord {
  bool present = false;
  int32_t size = 0, textColour = 0, outlineColour = 0, outlineFlags = 0, weight = 0;
  uint8_t italic = 0, underline = 0, strikeOut = 0;
  std::string face;
};
void WriteTextSettingsRecord(const SceneNode& node, ByteWriter& out);
bool ReadTextSettingsRecord(ByteReader& in, TextSettingsRecord& r);
// Makes the saved settings the default text font (for the replayed command).
void RestoreTextSettingsRecord(const TextSettingsRecord& r);

// 11. The node's own words.
struct NodeWordsRecord {
  int32_t locked = 0, disused = 0, hideable = 0, clickable = 0, priority = 0, reserved = 0;
  int32_t inheritPosition = 1, x = 0, y = 0, z = 0, parentOffsetX = 0, parentOffsetY = 0, parentOffsetZ = 0;
};
void WriteNodeWordsRecord(const SceneNode& node, ByteWriter& out);
bool ReadNodeWordsRecord(ByteReader& in, NodeWordsRecord& r);
void RestoreNodeWordsRecord(SceneNode& node, const NodeWordsRecord& r);

// 12. A camera's offset record: x, y, z, base x, y, z and the three angles.
struct OffsetRecord {
  bool present = false;
  std::array<int32_t, 9> values{};
};
void WriteOffsetRecord(const SceneNode& node, ByteWriter& out);
bool ReadOffsetRecord(ByteReader& in, OffsetRecord& r);
bool RestoreOffsetRecord(SceneNode& node, const OffsetRecord& r);

// 13. A cube: field of view, x, y, z, the three scales, the valid and dirty
// words and a reserved word, then the three angles as doubles (sixteen words).
struct CubeRecord {
  bool present = false;
  uint32_t fov = 0;
  int32_t x = 0, y = 0, z = 0, scaleX = 0, scaleY = 0, scaleZ = 0, valid = 0, dirty = 0;
  double angleX = 0, angleY = 0, angleZ = 0;
};
void WriteCubeRecord(const SceneNode& node, ByteWriter& out);
bool ReadCubeRecord(ByteReader& in, CubeRecord& r);
bool RestoreCubeRecord(SceneNode& node, const CubeRecord& r);

// 14. A clip area the node owns.
struct ClipRecord {
  bool present = false;
  std::array<int32_t, 16> boxes{};  // x, y, width, height, box, clipped box, screen box
  std::array<int32_t, 8> offsets{};  // the two clip boxes' words
  int32_t vertexCount = 0;
  GeometrySnapshot geometry;
};
void WriteClipRecord(const SceneNode& node, ByteWriter& out);
bool ReadClipRecord(ByteReader& in, ClipRecord& r);
bool RestoreClipRecord(SceneNode& node, const ClipRecord& r);

// 15. The geometry of a canvas the node owns.
struct CanvasRecord {
  bool present = false;
  int32_t vertexCount = 0;
  GeometrySnapshot geometry;
};
void WriteCanvasRecord(const SceneNode& node, ByteWriter& out);
bool ReadCanvasRecord(ByteReader& in, CanvasRecord& r);
bool RestoreCanvasRecord(SceneNode& node, const CanvasRecord& r);

// The image part of the sprite and held-image sections.
struct ImagePartRecord {
  bool belongs = false;    // the image belongs to the node
  bool generated = false;  // stored as a generated image
  uint16_t format = 0;
  std::string reference;
  int32_t blurCode = 0, toneCode = 0;
};

// 16. The sprite.
struct SpriteRecord {
  bool present = false;
  uint32_t owner = 0;
  int32_t ownsImage = 0, x = 0, y = 0;
  uint8_t opacity = 0;
  int32_t blendMode = 0;
  int32_t vertexCount = 0;
  GeometrySnapshot geometry;
  ImagePartRecord image;
};
// False when a generated image could not be stored (images->failed is set).
bool WriteSpriteRecord(const SceneNode& node, ByteWriter& out, SnapshotImages& images);
bool ReadSpriteRecord(ByteReader& in, SpriteRecord& r);
bool RestoreSpriteRecord(SceneNode& node, const SpriteRecord& r, GeneratedImageReader reader);

// 17. The held image.
struct HeldImageRecord {
  bool present = false;
  ImagePartRecord image;
};
bool WriteHeldImageRecord(const SceneNode& node, ByteWriter& out, SnapshotImages& images);
bool ReadHeldImageRecord(ByteReader& in, HeldImageRecord& r);
bool RestoreHeldImageRecord(SceneNode& node, const HeldImageRecord& r, GeneratedImageReader reader);

// 18. The text object.
inline constexpr int32_t kSavedGlyphSlots = 2048;
struct VoiceCueRecord {
  bool present = false;
  uint8_t state = 0;
  int32_t volume = 0, frequency = 0, pan = 0, playedBytes = 0, compulsorySuspend = 0;
};
struct TextObjectRecord {
  bool present = false;
  int32_t revealAll = 0, logToBacklog = 0, showWaitIcons = 0, segmentLogged = 0, revealedSinceWait = 0, index = 0,
          pendingClear = 0, reserved = 0;
  std::vector<int32_t> waitState, pauseAt;  // kSavedGlyphSlots each
  int32_t scriptIndex = -1, scriptThread = -1;
  uint32_t scriptBlock = 0;
  bool voicePlaying = false;
  int32_t voiceIndex = kSavedGlyphSlots;
  std::vector<VoiceCueRecord> cues;  // kSavedGlyphSlots
};
void WriteTextObjectRecord(const SceneNode& node, ByteWriter& out);
bool ReadTextObjectRecord(ByteReader& in, TextObjectRecord& r);
bool RestoreTextObjectRecord(SceneNode& node, const TextObjectRecord& r);

// 19. The six timed actions in the order fade, zoom, move, rotate, shake, transition.
inline constexpr int kSavedActionCount = 6;
struct ActionRecord {
  bool present = false;
  uint32_t progress = 0;  // min(progress, 0xFFFFFFFF)
  int32_t rate = 1, durationMs = 0, stepCount = 0;
  std::string tempo;
  // fade
  uint8_t fromOpacity = 0, toOpacity = 0;
  // zoom, move, rotate, transition: from and to (three each at most)
  std::array<int32_t, 3> from{}, to{};
  // move: the curved path
  bool hasPath = false;
  std::string pathText;
  // shake
  ShakeWords shake;
  // transition
  int32_t ruleWidth = 0, ruleHeight = 0, finished = 0;
  std::string ruleName, imageName;
};
struct ActionsRecord {
  std::array<ActionRecord, kSavedActionCount> actions;
};
void WriteActionsRecord(const SceneNode& node, ByteWriter& out);
bool ReadActionsRecord(ByteReader& in, ActionsRecord& r);
bool RestoreActionsRecord(SceneNode& node, const ActionsRecord& r);

// 20. An active motion trail.
struct TrailRecord {
  bool present = false;
  std::array<int32_t, 7> words{};
  std::vector<int32_t> x, y;  // 129 each
  std::vector<int32_t> shakes;
  std::vector<GeometrySnapshot> geometries;
};
void WriteTrailRecord(const SceneNode& node, ByteWriter& out);
bool ReadTrailRecord(ByteReader& in, TrailRecord& r);
bool RestoreTrailRecord(SceneNode& node, const TrailRecord& r);

// 21. The layer effect: its name and its own saved state, which its load
// routine reads (the state's bytes run to the end of the record).
struct EffectRecord {
  bool present = false;
  std::string name;
  size_t stateOffset = 0;  // where the state starts in the record
};
void WriteEffectRecord(const SceneNode& node, ByteWriter& out);
// Reads the name and checks the state with the effect's own reader; the
// reader is left after the state.
bool ReadEffectRecord(ByteReader& in, EffectRecord& r);
// Sets the name and lets the effect's load routine read its state at
// r.stateOffset of the record.
bool RestoreEffectRecord(SceneNode& node, const EffectRecord& r, ByteReader& record);

// 22. An owned sound channel with its ramps.
struct RampRecord {
  bool present = false;
  int32_t from = 0, to = 0, durationMs = 0, rate = 1;
  uint32_t progress = 0;
  std::string tempo;
};
struct SoundRecord {
  bool present = false;
  uint8_t state = 0;
  int32_t loopCount = 0, volume = 0, frequency = 0, pan = 0, playedBytes = 0, compulsorySuspend = 0;
  std::array<RampRecord, 3> ramps;  // volume, pan, frequency
};
void WriteSoundRecord(const SceneNode& node, ByteWriter& out);
bool ReadSoundRecord(ByteReader& in, SoundRecord& r);
bool RestoreSoundRecord(SceneNode& node, const SoundRecord& r);

// 23. An owned movie texture.
struct MovieRecord {
  bool present = false;
  int32_t state = 0;
  int64_t position = 0;  // 100-ns units
  int32_t loop = 0, volume = 0;
  uint32_t pumpSlot = 0;
};
void WriteMovieRecord(const SceneNode& node, ByteWriter& out);
bool ReadMovieRecord(ByteReader& in, MovieRecord& r);
bool RestoreMovieRecord(SceneNode& node, const MovieRecord& r);

// 24. The text slot, draw slot and enter hook.
struct SlotsRecord {
  uint32_t textSlot = 0, drawSlot = 0, enterHook = 0;
};
void WriteSlotsRecord(const SceneNode& node, ByteWriter& out);
bool ReadSlotsRecord(ByteReader& in, SlotsRecord& r);
void RestoreSlotsRecord(SceneNode& node, const SlotsRecord& r);

// 25. A slider: kind, index, count and the track point at the index.
struct SliderRecordSection {
  bool present = false;
  int32_t kind = 0;
  uint32_t value = 0, max = 0;
  int32_t pointX = 0, pointY = 0;
};
void WriteSliderRecord(const SceneNode& node, ByteWriter& out);
bool ReadSliderRecord(ByteReader& in, SliderRecordSection& r);
bool RestoreSliderRecord(SceneNode& node, const SliderRecordSection& r);

// 26. Loop points of the node's channel (owned or not).
struct LoopPointsRecord {
  bool present = false;
  uint32_t start = 0, end = 0;
};
void WriteLoopPointsRecord(const SceneNode& node, ByteWriter& out);
bool ReadLoopPointsRecord(ByteReader& in, LoopPointsRecord& r);
void RestoreLoopPointsRecord(SceneNode& node, const LoopPointsRecord& r);

// 27. The node whose image the sprite shows (its id; 0 when that node is not
// in the draw list).
struct ImageSourceRecord {
  bool present = false;
  uint32_t id = 0;
};
void WriteImageSourceRecord(const SceneNode& node, ByteWriter& out, const std::vector<SceneNode*>& drawList);
bool ReadImageSourceRecord(ByteReader& in, ImageSourceRecord& r);

// 28. A choice and which of its four event sub-nodes it has.
inline constexpr const char* kChoiceEventNames[4] = {"MouseUsual", "MouseOver", "MouseLeave", "MouseClick"};
struct ChoiceRecord {
  bool present = false;
  std::array<bool, 4> has{};
};
void WriteChoiceRecord(const SceneNode& node, ByteWriter& out);
bool ReadChoiceRecord(ByteReader& in, ChoiceRecord& r);
// Deletes the event sub-nodes the saved choice did not have.
void RestoreChoiceRecord(SceneNode& node, const ChoiceRecord& r);

// 29. The channel's sound effect parameters.
struct SoundEffectRecord {
  bool present = false;
  int32_t delay = 0, depth = 0, feedback = 0, leftDelay = 0, rightDelay = 0, wetDryMix = 0;
  std::array<char, 64> name{};
};
void WriteSoundEffectRecord(const SceneNode& node, ByteWriter& out);
bool ReadSoundEffectRecord(ByteReader& in, SoundEffectRecord& r);
bool RestoreSoundEffectRecord(SceneNode& node, const SoundEffectRecord& r);

}  // namespace orv
