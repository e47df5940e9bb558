/*
 * Keeps the one process-wide table of optional engine entries and reports which of them are
 * filled. The report reads the live table at each call, so it shows what was installed by that
 * moment.
 */
#include "script/system_hooks.h"

namespace orv {

SystemHooks& GetSystemHooks() {
  static SystemHooks hooks;
  return hooks;
}

std::vector<SystemHookState> SystemHookStates() {
  const SystemHooks& h = GetSystemHooks();
  std::vector<SystemHookState> states;
  auto note = [&states](const void* entry, const char* name) { states.push_back({name, entry != nullptr}); };
// One field name supplies both the pointer and the text; an entry without a line here is absent
// from the report.
#define ORV_NOTE(field) note(reinterpret_cast<const void*>(h.field), #field)
  ORV_NOTE(refreshSoundClassVolumes);
  ORV_NOTE(soundAmplitude);
  ORV_NOTE(setTextInterval);
  ORV_NOTE(reloadTextIcon);
  ORV_NOTE(setFrameLayer);
  ORV_NOTE(clearFrameLayer);
  ORV_NOTE(setAutoModeIcon);
  ORV_NOTE(setWaitIcon);
  ORV_NOTE(backlogShown);
  ORV_NOTE(backlogRowCount);
  ORV_NOTE(backlogLineCount);
  ORV_NOTE(saveSlotExists);
  ORV_NOTE(preloadSaveSlot);
  ORV_NOTE(saveGame);
  ORV_NOTE(deleteSaveSlot);
  ORV_NOTE(writeScreenImage);
  ORV_NOTE(requestLoad);
  ORV_NOTE(hardwareInterpolation);
#undef ORV_NOTE
  return states;
}

}  // namespace orv
