#include "save/scene_restore.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "compositor/blend_workers.h"
#include "compositor/image_object.h"
#include "compositor/presenter.h"
#include "core/save_block_header.h"
#include "core/scene_lock.h"
#include "core/settings.h"
#include "media/movie_texture.h"
#include "media/sound_channel.h"
#include "media/sound_effects.h"
#include "platform/byte_reader.h"
#include "save/scene_snapshot.h"
#include "scene/action_common.h"
#include "scene/draw_list.h"
#include "scene/scene_engine.h"
#include "scene/scene_node.h"
#include "scene/scene_root.h"
#include "scene/text_reveal.h"
#include "scene/text_voices.h"
#include "script/command_dispatch.h"
#include "script/commands_text.h"
#include "script/script_context.h"
#include "text/text_object.h"

namespace orv {

namespace {

// What the after-load pass needs of a restored node, by the id the node has now.
struct RestoredNode {
  uint32_t nodeId = 0;
  uint32_t savedId = 0;
  std::array<uint32_t, 4> focus{};  // left, right, up, down
  uint32_t imageSourceId = 0;
  uint32_t textBlockId = 0;  // the text's script block that ran on its own thread
};

// How long the after-load pass waits for a resumed movie's first frame.
constexpr uint32_t kRestoredMovieFrameWaitMs = 5000;

std::mutex g_restoredMutex;
std::vector<RestoredNode> g_restored;

bool Fail(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

Image* ReadSavedImage(std::string_view reference, uint16_t format) {
  return ReadGeneratedImage(GetSaveFolder(), reference, format);
}

// The node at an exact path below the owner's root (no patterns, no aliases).
SceneNode* FindExactPath(int32_t ownerKey, std::string_view path) {
  SceneNode* level = FindFirstTopNode(ownerKey);
  SceneNode* found = nullptr;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    found = nullptr;
    for (SceneNode* n = level; n; n = n->nextSibling) {
      if (n->name == name) {
        found = n;
        break;
      }
    }
    if (!found || slash == std::string_view::npos) return found;
    path.remove_prefix(slash + 1);
    level = found->firstChild;
  }
  return found;
}

SceneNode* FindListedById(uint32_t id) {
  if (id == 0) return nullptr;
  for (SceneNode* n : CurrentDrawList().entries)
    if (n && n->id == id) return n;
  return nullptr;
}

// The node now standing for a saved identity (0 never matches).
SceneNode* FindBySavedId(uint32_t savedId) {
  if (savedId == 0 || savedId == 0xFFFFFFFFu) return nullptr;
  for (const RestoredNode& r : g_restored)
    if (r.savedId == savedId) return FindListedById(r.nodeId);
  return nullptr;
}

// Every section in record order on the node the replay made.
bool ApplySections(SceneNode& node, const ParsedNodeRecord& r, std::span<const uint8_t> bytes, std::string* why) {
  node.alias = r.alias;
  RestoreNodeWordsRecord(node, r.words);
  if (!RestoreOffsetRecord(node, r.offset)) return Fail(why, "offset record");
  if (!RestoreCubeRecord(node, r.cube)) return Fail(why, "cube");
  if (!RestoreClipRecord(node, r.clip)) return Fail(why, "clip area");
  if (!RestoreCanvasRecord(node, r.canvas)) return Fail(why, "canvas");
  if (!RestoreSpriteRecord(node, r.sprite, ReadSavedImage)) return Fail(why, "sprite");
  if (!RestoreHeldImageRecord(node, r.held, ReadSavedImage)) return Fail(why, "held image");
  if (!RestoreTextObjectRecord(node, r.text)) return Fail(why, "text object");
  if (!RestoreActionsRecord(node, r.actions)) return Fail(why, "actions");
  if (!RestoreTrailRecord(node, r.trail)) return Fail(why, "motion trail");
  ByteReader record(bytes.data(), bytes.size());
  if (!RestoreEffectRecord(node, r.effect, record)) return Fail(why, "layer effect");
  if (!RestoreSoundRecord(node, r.sound)) return Fail(why, "sound");
  if (!RestoreMovieRecord(node, r.movie)) return Fail(why, "movie");
  RestoreSlotsRecord(node, r.slots);
  if (!RestoreSliderRecord(node, r.slider)) return Fail(why, "slider");
  RestoreLoopPointsRecord(node, r.loopPoints);
  RestoreChoiceRecord(node, r.choice);
  if (!RestoreSoundEffectRecord(node, r.soundEffect)) return Fail(why, "sound effect");
  if (node.sprite) RebuildSpriteSpans(node);
  if (node.composeSlot && node.childCanvas.OwnedBy(&node)) MarkCanvasChanged(*node.childCanvas.get());
  return true;
}

}  // namespace

void ClearSceneRestore() {
  std::lock_guard guard(g_restoredMutex);
  g_restored.clear();
}

bool RestoreNode(std::span<const uint8_t> bytes, std::string* why) {
  auto parsed = std::make_unique<ParsedNodeRecord>();
  ParsedNodeRecord& r = *parsed;
  if (!ParseNodeRecord(bytes, r, why)) return false;
  RestoreTextSettingsRecord(r.textSettings);
  SetRestoringNodeName(r.name);
  ScriptContext* context = FindContextBySavedId(r.ownerKey);
  if (!context) return Fail(why, "no script context of the saved owner");
  if (!IsReplayableCommandText(r.commandText)) return Fail(why, "not a create or load command");

  int32_t madeAfter;
  {
    SceneLockGuard lock;
    madeAfter = CurrentDrawList().creationCounter;
  }
  size_t cursor = 0;
  if (!RunCommandText(r.scope, *context, r.commandText, cursor)) return Fail(why, "the command text did not run");

  SceneLockGuard lock;
  const int32_t owner = context->ownerId.load();
  const std::string path = r.parentPath.empty() ? r.name : r.parentPath + "/" + r.name;
  SceneNode* node = FindExactPath(owner, path);
  // Only the node this replay made at the saved path takes the saved state.
  if (!node || node->creationSeq <= madeAfter) return true;
  node->ownerKey = owner;
  if (!ApplySections(*node, r, bytes, why)) return false;
  std::lock_guard guard(g_restoredMutex);
  const bool textBlockRan = r.text.present && r.text.scriptThread == 1;
  g_restored.push_back({node->id, r.id, r.focus, r.imageSource.present ? r.imageSource.id : 0,
                        textBlockRan ? r.text.scriptBlock : 0});
  return true;
}

bool CheckSceneSnapshot(std::span<const uint8_t> block, std::string* why) {
  ClearSceneRestore();
  ByteReader in(block.data(), block.size());
  SaveBlockHeader head;
  if (!ReadSaveBlockHeader(in, head)) return Fail(why, "frames block shorter than its head");
  if (head.marker != kSaveBlockMarker) return Fail(why, "frames block marker");
  const uint32_t count = head.count;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t size = in.U32();
    if (!in.ok() || !ValidRecordSize(size) || !in.Need(size)) return Fail(why, "record size");
    const std::span<const uint8_t> record(in.cursor(), size);
    in.Skip(size);
    std::string fault;
    if (!RestoreNode(record, &fault)) return Fail(why, "record " + std::to_string(i) + ": " + fault);
  }
  SetRestoringNodeName("");
  return true;
}

namespace {

// 4. The channel's effect; the effect setters stop the channel, its state stays.
void ReapplyChannelEffect(SceneNode& node) {
  SoundChannel* channel = node.soundChannel.get();
  if (!channel || !node.soundChannel.OwnedBy(&node) || channel->effectParams.Name().empty()) return;
  const uint8_t state = channel->state.load();
  const SoundEffectParams params = channel->effectParams;
  SetSoundChannelEffect(*channel, params);
  channel->state.store(state);
}

// A channel that was playing plays on; one paused by a verb stays paused and
// is never heard.
void PlayOn(SoundChannel* channel) {
  const uint8_t state = channel->state.load();
  if (state == kSoundPlaying || state == kSoundPaused) {
    PlaySoundChannel(channel);
    ApplySoundAttenuation(*channel);
  } else if (state == kSoundPausing) {
    StartSoundChannelPaused(channel);
  }
}

// 6. A movie paused for the restore plays on, its picture of the saved place
// fetched first; every restored movie is heard at its volume again.
void PlayOnMovie(SceneNode& node) {
  MovieTexture* movie = node.movie.get();
  if (!movie || movie->ownerNode != &node) return;
  if (movie->state.load() == kMovieRestorePaused) ResumeRestoredMovie(*movie, kRestoredMovieFrameWaitMs);
  SetMovieAudioAttenuation(*movie, SoundAttenuation(1.0f, movie->volume));
}

// 8. The voices of a text go on as they were, if their speaker's voice is
// still switched on: the one that plays is the text's current voice again
// and the node's voice channel; a voice switched off since is stopped.
void PlayOnVoices(SceneNode& node, TextObject& text) {
  for (const auto& cue : text.voiceCue) {
    SoundChannel* voice = cue ? cue->sound.get() : nullptr;
    if (!voice) continue;
    const uint8_t state = voice->state.load();
    if (state != kSoundPlaying && state != kSoundPausing && state != kSoundPaused) continue;
    if (!IsVoiceEnabled(cue->speakerClass)) {
      StopSoundChannel(voice);
      if (text.voiceChannel.get() == voice) {
        text.currentCue = nullptr;
        text.voiceChannel.reset();
      }
      if (node.soundChannel.get() == voice) ForgetNodeVoice(node);
      continue;
    }
    PlayOn(voice);
    text.currentCue = cue.get();
    text.voiceChannel = cue->sound;
    node.soundChannel.ptr = cue->sound;
    node.soundChannel.owner = &node;
  }
}

}  // namespace

void RestoreSceneAfterLoad() {
  MarkWholeScreenDirty();
  std::vector<RestoredNode> restored;
  {
    std::lock_guard guard(g_restoredMutex);
    restored = g_restored;
  }
  SceneLockGuard lock;
  for (SceneNode* node : std::vector<SceneNode*>(CurrentDrawList().entries)) {
    if (!node) break;
    // 1-3: clip area, placement and kernels, composition.
    if (node->clipArea.OwnedBy(node)) UpdateClipRect(*node);
    if (node->sprite) {
      RebuildSpriteSpans(*node);
      SelectBlendKernels(node->sprite.get(), node->sprite->blendMode);
    }
    if (node->composeSlot && node->childCanvas.OwnedBy(node)) {
      NodeCanvas& canvas = *node->childCanvas.get();
      MarkCanvasChanged(canvas);
      node->composeSlot(*node);
      if (canvas.mask) canvas.mask->changed = 0;
    }
    ReapplyChannelEffect(*node);
    // 5. A sound of its own (a text's voices are step 8's).
    if (!node->textObject && node->soundChannel.OwnedBy(node) && node->soundChannel.get())
      PlayOn(node->soundChannel.get());
    PlayOnMovie(*node);
    if (TextObject* text = node->textObject.get()) {
      // 7. The text's script block that was running runs on; a block that
      // cannot start leaves the text to start it afresh, the other nodes go on.
      const auto saved = std::find_if(restored.begin(), restored.end(),
                                      [node](const RestoredNode& r) { return r.nodeId == node->id; });
      if (saved != restored.end() && saved->textBlockId != 0) RestartRestoredTextBlock(*node, saved->textBlockId);
      PlayOnVoices(*node, *text);
    }
  }
  // 9, 10: image sharing and focus links, by the saved identities.
  {
    std::lock_guard guard(g_restoredMutex);
    for (const RestoredNode& r : restored) {
      SceneNode* node = FindListedById(r.nodeId);
      if (!node) continue;
      if (r.imageSourceId != 0 && node->sprite) {
        if (SceneNode* source = FindBySavedId(r.imageSourceId); source && source->sprite && source->sprite->image) {
          ImageObject& sprite = *node->sprite;
          if (sprite.ownsImage && sprite.image && sprite.image->owner == node && !(sprite.image->format & ImageShared))
            ReleaseImage(&sprite.image);
          node->sprite->image = source->sprite->image;
          node->sprite->ownsImage = 0;
          node->spriteImageOwner = source;
        }
      }
      node->focusLeft = FindBySavedId(r.focus[0]);
      node->focusRight = FindBySavedId(r.focus[1]);
      node->focusUp = FindBySavedId(r.focus[2]);
      node->focusDown = FindBySavedId(r.focus[3]);
    }
    g_restored.clear();
  }
  MarkAllNodesForRedraw();
  MarkWholeScreenDirty();
}

}  // namespace orv
