#include "scene/backlog_node.h"

#include <memory>

#include "compositor/presenter.h"
#include "media/sound_channel.h"
#include "scene/creation_cores.h"
#include "scene/scene_draw.h"
#include "scene/scene_node.h"
#include "scene/slot_codes.h"
#include "text/backlog_view.h"

namespace orv {

namespace {

// Used under the scene lock (the page draw, the view's clear and reset).
std::shared_ptr<SoundChannel> gReplay;

}  // namespace

int CreateBacklogNode(std::string_view commandText, int32_t ownerKey, std::string_view scope, std::string_view path,
                      int32_t priority) {
  NodeCreation creation(path, ownerKey, scope, commandText);
  SceneNode* node = creation.node();
  if (!node) return 0;
  node->priority = priority;
  node->needsRedraw = 1;
  node->enterHook = kIdleSlot;
  // The backlog slots go in only once the rows are built: a refused node is
  // deleted again, and its release must not close the view already shown.
  if (!BuildBacklogRows()) return 0;
  node->textSlot = kBacklogTextSlot;
  node->drawSlot = kBacklogDrawSlot;
  return creation.Succeed();
}

int BacklogDrawSlot(SceneNode&) {
  DrawBacklogPage();
  return 0;
}

int BacklogTextSlot(SceneNode&) {
  if (BacklogShown()) RedrawBacklog();
  if (BacklogChanged()) MarkWholeScreenDirty();
  return 1;
}

void RegisterBacklogSlots() {
  RegisterSlotRoutine(kBacklogDrawSlot, BacklogDrawSlot);
  RegisterSlotRoutine(kBacklogTextSlot, BacklogTextSlot);
}

void ReplayBacklogVoice(std::string_view path) {
  ReleaseBacklogVoice();
  gReplay = CreateSoundChannel("VOICE", path);
  if (gReplay) PlaySoundChannel(gReplay.get());
}

std::string PlayingBacklogReplay() {
  if (!gReplay || !IsSoundChannelPlaying(gReplay.get())) return "";
  return std::string(gReplay->kind == kSoundTypeVoice ? "VOICE " : "other ") + gReplay->path;
}

void ReleaseBacklogVoice() {
  if (gReplay) ReleaseSoundChannel(gReplay);
  gReplay.reset();
}

}  // namespace orv
