/*
 * Connects an effect's name with the routines that create, save and load it, and holds the life
 * cycle and animation arithmetic the effects share. Attaching looks up the create routine, stores
 * the state it returns in the node and runs one update at once; ending goes through the node's own
 * destroy routine. Animated effects fill a table of eased distances at the start, then read it by
 * a 16.16 progress that advances between updates. Saved records are checked and loaded by routines
 * chosen from the same names.
 */
#include "scene/effects/layer_effect.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "compositor/presenter.h"
#include "platform/cp932.h"
#include "scene/action_common.h"
#include "scene/easing_curve.h"
#include "scene/node_request.h"
#include "scene/scene_engine.h"
#include "scene/slot_codes.h"
#include "scene/effects/effect_pieces.h"
#include "scene/effects/effect_routines.h"

namespace orv {

// The position in this list is the effect's index, so kCreateRoutines must keep the same order.
const char* const kLayerEffectNames[kLayerEffectCount] = {
    "Plain",   "NegaPosi",  "Monochrome", "Sepia",      "TaviroBlue", "Lens",     "Drop",
    "FloatBubble", "Rain",  "LookupRain", "Mosaic",     "LowWave",    "MiddleWave", "HighWave",
    "SuperWave", "Spiral",  "SoftSplit",  "Split",      "HardSplit",  "TurnOver", "Ripple",
};

namespace {

// Stands in for an unknown name, so the result of CreateLayerEffect can be called without a null
// test.
std::shared_ptr<void> CreateNothing(SceneNode&, const NodeRequest&) { return nullptr; }

// By the index of kLayerEffectNames.
constexpr LayerEffectCreate kCreateRoutines[kLayerEffectCount] = {
    CreatePlainEffect,  CreateNegaPosiEffect, CreateMonochromeEffect, CreateSepiaEffect, CreateTaviroBlueEffect,
    CreateLensEffect,   CreateDropEffect,     CreateFloatBubbleEffect, CreateRainEffect, CreateLookupRainEffect,
    CreateMosaicEffect, CreateWaveEffect,     CreateWaveEffect,       CreateWaveEffect,  CreateWaveEffect,
    CreateSpiralEffect, CreateSplitEffect,    CreateSplitEffect,      CreateSplitEffect, CreateTurnOverEffect,
    CreateRippleEffect,
};

void SaveNothing(const SceneNode&, ByteWriter&) {}
bool LoadNothing(SceneNode&, ByteReader&) { return true; }

bool LoadMosaicOrWave(SceneNode& node, ByteReader& in) { return LoadAnimatedState(node, in, EndMosaicOrWaveOnLoad); }
bool LoadRipple(SceneNode& node, ByteReader& in) { return LoadAnimatedState(node, in, EndRippleOnLoad); }
bool LoadSplit(SceneNode& node, ByteReader& in) { return LoadAnimatedState(node, in, EndSplitOnLoad); }

struct SavedStateRoutines {
  EffectSaveRoutine save;
  EffectLoadRoutine load;
};

// Save and load are picked as a pair, since the reader must take exactly what the writer put out.
// Effects not named here write nothing and read nothing.
SavedStateRoutines StateRoutines(std::string_view name) {
  const int index = LayerEffectIndex(name);
  if (index < 0) return {SaveNothing, LoadNothing};
  const std::string_view known = kLayerEffectNames[index];
  if (known == "Plain") return {SavePlainState, LoadPlainState};
  if (known == "Mosaic" || known == "LowWave" || known == "MiddleWave" || known == "HighWave" ||
      known == "SuperWave")
    return {SaveAnimatedState, LoadMosaicOrWave};
  if (known == "Ripple") return {SaveAnimatedState, LoadRipple};
  if (known == "Rain") return {SaveRainState, LoadRainState};
  if (known == "Drop") return {SaveDropState, LoadDropState};
  if (known == "SoftSplit" || known == "Split" || known == "HardSplit") return {SaveAnimatedState, LoadSplit};
  return {SaveNothing, LoadNothing};
}

}  // namespace

int LayerEffectIndex(std::string_view name) {
  for (int i = 0; i < kLayerEffectCount; ++i) {
    const std::string_view known = kLayerEffectNames[i];
    if (name.substr(0, known.size()) != known) continue;
    // The name must end here or go on with a tab or space. "Rain 3" gives index 8, while "Rainy"
    // matches nothing.
    if (name.size() == known.size() || name[known.size()] == '\t' || name[known.size()] == ' ') return i;
  }
  return -1;
}

LayerEffectCreate CreateLayerEffect(std::string_view name) {
  const int index = LayerEffectIndex(name);
  return index < 0 ? CreateNothing : kCreateRoutines[index];
}

// Returns 0 when no state was made; the create routine may have ended the previous effect by then.
int AttachLayerEffect(SceneNode& node, NodeRequest& request) {
  std::shared_ptr<void> state = CreateLayerEffect(request.effectName)(node, request);
  if (!state) return 0;
  // Stored before the first update, because the update routines look their state up in the node.
  node.effectState = std::move(state);
  if (node.effectUpdateSlot) {
    const int r = node.effectUpdateSlot(node);
    // A result of 0 or less means there is nothing more to update, unless it is the special keep
    // value.
    if (r <= 0 && r != kEffectKeepResult) node.effectUpdateSlot = nullptr;
  }
  return 1;
}

int ReleaseLayerEffect(SceneNode& node, int) {
  // What the effect drew goes with it: the node's area and every piece's
  // last place are drawn again by the next frame.
  if (const auto* state = static_cast<const EffectState*>(node.effectState.get()); state && state->pieces)
    MarkPiecesDirty(*state->pieces);
  // The areas are marked before the reset below, which may free the pieces they are taken from.
  // Destroy routines that still need the state afterwards must hold their own reference.
  AddDirtyRectOfImage(node.sprite.get());
  node.effectState.reset();
  node.effectName.clear();
  node.pixelRoutine = nullptr;
  node.effectUpdateSlot = nullptr;
  node.effectDestroy = nullptr;
  return 1;
}

// A node with a state but no destroy routine is released directly; one with neither is left alone.
void EndLayerEffect(SceneNode& node) {
  if (node.effectDestroy) {
    node.effectDestroy(node, 1);
  } else if (node.effectState) {
    ReleaseLayerEffect(node, 1);
  }
}

void PassiveLayerEffect(SceneNode& node) {
  MarkAllNodesForRedraw();
  // Cleared before the redraw, so that redraw makes Plain's one capture and later frames keep it.
  // For other effects this amounts to a redraw.
  SetPlainCaptureFlag(node, 0);
  RedrawAllNow(false);
}

bool StartEffectAnimation(EffectAnimation& a, const NodeRequest& request, int32_t start, int32_t end) {
  a.durationMs = request.durationMs;
  a.steps = ActionStepCount(request.durationMs);
  a.progress = 0;
  a.rate = 1;
  a.start = start;
  a.end = end;
  // The raw request numbers are kept beside start and end because SaveAnimatedState writes them:
  // loading derives the range anew from the node.
  a.first = request.intArgs[kEffectFirstArg];
  a.second = request.intArgs[kEffectSecondArg];
  a.tempo = request.tempoName;
  // The easing gets a distance without sign; EffectValueAt puts the direction back.
  const double distance = std::abs(static_cast<double>(end) - static_cast<double>(start));
  return EasingByName(request.tempoName)(a.table, a.steps, distance) != 0;
}

int64_t EffectStepIndex(const EffectAnimation& a) {
  // The upper part of the 16.16 progress is the step: 0x38000 gives 3.
  return static_cast<int64_t>(std::min<uint64_t>(a.progress >> 16, std::numeric_limits<int32_t>::max()));
}

int32_t EffectValueAt(const EffectAnimation& a, int64_t k) {
  k = std::clamp<int64_t>(k, 0, a.steps);
  const double eased = static_cast<size_t>(k) < a.table.size() ? a.table[static_cast<size_t>(k)] : 0.0;
  // Counts up or down from the start: from 100 to 40, an eased distance of 15 gives 85. A step
  // missing from the table yields the start value.
  const double value = a.start < a.end ? a.start + eased : a.start - eased;
  // Limited before the cast, as converting a double outside the int32 range is undefined.
  return static_cast<int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

void AdvanceEffect(EffectAnimation& a, const SceneNode& node) { AdvanceNodeProgress(&a.progress, &a.rate, node); }

bool EffectNumbersValid(const NodeRequest& request) {
  for (int i : {kEffectFirstArg, kEffectSecondArg})
    if (request.intArgs[i] < 0 || request.intArgs[i] > 1000) return false;
  return true;
}

void SetEffectName(SceneNode& node, std::string_view name) {
  // Cut between characters, so a two-byte character is not left half in the name.
  node.effectName = std::string(CutOnCharBoundary(name, kEffectNameMax));
}

EffectSaveRoutine SaveLayerEffectState(std::string_view name) { return StateRoutines(name).save; }
EffectLoadRoutine LoadLayerEffectState(std::string_view name) { return StateRoutines(name).load; }

bool CheckLayerEffectState(std::string_view name, ByteReader& in) {
  const EffectLoadRoutine load = StateRoutines(name).load;
  // Animated records have their own check because LoadAnimatedState creates the effect the node
  // names. The scratch node names none, so even a good record would be refused.
  if (load == LoadMosaicOrWave || load == LoadRipple || load == LoadSplit) return CheckAnimatedState(in);
  // The other readers change nothing on a node without an effect state.
  SceneNode scratch;
  return load(scratch, in);
}

}  // namespace orv
