// Reads a node record back section by section, in the order the writer keeps.
#include "platform/byte_reader.h"
#include "save/scene_snapshot.h"
#include "scene/scene_node.h"

namespace orv {

namespace {

// Always false, so a failed section is reported and left in one statement; why may be null.
bool Fail(std::string* why, const char* section) {
  if (why) *why = std::string("record: bad ") + section;
  return false;
}

}  // namespace

// The record carries no section tags: each read starts where the one before it stopped, so the
// order here must match SerializeNode call for call. A section added, dropped or moved on one side
// only shifts everything after it. On failure r keeps the sections read up to then.
bool ParseNodeRecord(std::span<const uint8_t> record, ParsedNodeRecord& r, std::string* why) {
  ByteReader in(record.data(), record.size());
  r.ownerKey = in.I32();
  r.id = in.U32();
  // One check covers both reads above.
  if (!in.ok()) return Fail(why, "head");
  if (!ReadTextSettingsRecord(in, r.textSettings)) return Fail(why, "text settings");
  if (!ReadRecordString(in, r.commandText, kCommandTextMax)) return Fail(why, "command text");
  if (!ReadRecordString(in, r.scope, kNodeNameMax)) return Fail(why, "scope");
  if (!ReadRecordString(in, r.name, kNodeNameMax)) return Fail(why, "name");
  // A path takes the longer limit of the command text, not that of a single name.
  if (!ReadRecordString(in, r.parentPath, kCommandTextMax)) return Fail(why, "parent path");
  if (!ReadRecordString(in, r.alias, kNodeNameMax)) return Fail(why, "alias");
  // SerializeNode writes the same node id here as in the head.
  r.idAgain = in.U32();
  // Left, right, up and down, in the writer's order; 0 means no neighbour on that side.
  for (uint32_t& f : r.focus) f = in.U32();
  if (!in.ok()) return Fail(why, "ids");
  if (!ReadNodeWordsRecord(in, r.words)) return Fail(why, "node words");
  if (!ReadOffsetRecord(in, r.offset)) return Fail(why, "offset record");
  if (!ReadCubeRecord(in, r.cube)) return Fail(why, "cube");
  if (!ReadClipRecord(in, r.clip)) return Fail(why, "clip area");
  if (!ReadCanvasRecord(in, r.canvas)) return Fail(why, "canvas");
  if (!ReadSpriteRecord(in, r.sprite)) return Fail(why, "sprite");
  if (!ReadHeldImageRecord(in, r.held)) return Fail(why, "held image");
  if (!ReadTextObjectRecord(in, r.text)) return Fail(why, "text object");
  if (!ReadActionsRecord(in, r.actions)) return Fail(why, "actions");
  if (!ReadTrailRecord(in, r.trail)) return Fail(why, "motion trail");
  if (!ReadEffectRecord(in, r.effect)) return Fail(why, "layer effect");
  if (!ReadSoundRecord(in, r.sound)) return Fail(why, "sound");
  if (!ReadMovieRecord(in, r.movie)) return Fail(why, "movie");
  if (!ReadSlotsRecord(in, r.slots)) return Fail(why, "slot codes");
  if (!ReadSliderRecord(in, r.slider)) return Fail(why, "slider");
  if (!ReadLoopPointsRecord(in, r.loopPoints)) return Fail(why, "loop points");
  if (!ReadImageSourceRecord(in, r.imageSource)) return Fail(why, "image source");
  if (!ReadChoiceRecord(in, r.choice)) return Fail(why, "choice");
  if (!ReadSoundEffectRecord(in, r.soundEffect)) return Fail(why, "sound effect");
  // Past the content the record is zero-filled.
  while (in.remaining() > 0) {
    // A single non-zero byte here fails the record, which also catches content that is longer than
    // the sections read above. A record that ends exactly with its content skips the loop and
    // passes.
    if (in.U8() != 0) return Fail(why, "fill");
  }
  return true;
}

}  // namespace orv
