// The calls that system variables, engine modes and the expression built-ins
// make into parts of the engine that are not built yet, or that live above the
// script runtime. Every entry may stay empty: the call then does nothing and
// answers 0. The composition root fills the entries whose owners exist.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct SystemHooks {
  // Sound output: the class switches or volumes changed; the current level of
  // a node's sound (voice: the voice name to match, hasVoice false without).
  void (*refreshSoundClassVolumes)() = nullptr;
  int32_t (*soundAmplitude)(std::string_view nodePath, int32_t ownerId, std::string_view voice, bool hasVoice) =
      nullptr;

  // Fonts and text icons: the text interval; the frames of a text icon
  // (1 page wait, 2 line wait, 3 auto mode) from a "pattern#count" text.
  void (*setTextInterval)(int32_t value) = nullptr;
  void (*reloadTextIcon)(int kind, std::string_view pattern) = nullptr;

  // Wait icon and frame layer: the skip-express animation (image names in
  // order), its removal, the auto-mode icon and the wait icon.
  void (*setFrameLayer)(const std::vector<std::string>& imageNames) = nullptr;
  void (*clearFrameLayer)() = nullptr;
  void (*setAutoModeIcon)(int value) = nullptr;
  void (*setWaitIcon)(int value) = nullptr;

  // Backlog: the view is open (its area is then marked dirty); row and line count.
  int32_t (*backlogShown)() = nullptr;
  int32_t (*backlogRowCount)() = nullptr;
  int32_t (*backlogLineCount)() = nullptr;

  // Saving: a slot exists; a slot's files read into the preload buffers; a
  // slot saved (slot 0: the shared files alone) or deleted, 1 or 0; the
  // current screen written to a file as a raw image.
  int32_t (*saveSlotExists)(int32_t slot) = nullptr;
  int32_t (*preloadSaveSlot)(int32_t slot) = nullptr;
  int32_t (*saveGame)(int32_t slot) = nullptr;
  int32_t (*deleteSaveSlot)(int32_t slot) = nullptr;
  int32_t (*writeScreenImage)(std::string_view fileName) = nullptr;
  // Loading: the slot (above 0) read and checked whole and held for the load;
  // 1 when the load may be asked for, 0 when the slot was refused.
  int32_t (*requestLoad)(int32_t slot, int32_t deleteAfterLoad) = nullptr;

  // Display: hardware interpolation (the accelerated presenter) is available.
  int32_t (*hardwareInterpolation)() = nullptr;
};

// The process-wide table.
SystemHooks& GetSystemHooks();

// Every entry by name, in table order, and whether it is filled.
struct SystemHookState {
  std::string name;
  bool installed = false;
};
std::vector<SystemHookState> SystemHookStates();

}  // namespace orv
