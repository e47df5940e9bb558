// InitSystemVariables: at every game start, after the shared file was read,
// the persistent "#SYSTEM_" preferences go back into the engine (or are
// created from it) and the engine information is published.
#include <string>
#include <string_view>

#include "compositor/presenter_sdl.h"
#include "core/engine_state.h"
#include "core/settings.h"
#include "core/tunings.h"
#include "platform/system_info.h"
#include "script/system_variables.h"
#include "core/value_conversions.h"
#include "core/variable_store.h"

namespace orv {
namespace {

constexpr uint64_t kMegabyte = 1048576;

// An existing variable's value, or the current setting written as a new one.
template <typename Apply, typename Current>
void Preference(std::string_view name, Apply apply, Current current) {
  // An existing variable wins over the engine's setting and is not rewritten. The current setting
  // is read only when the variable has to be created.
  if (auto v = FindVariableExact(name))
    apply(v->value);
  else
    SetVariableNumber(name, current());
}

// A thumbnail size: made a number; 0 or less becomes the default.
void ThumbnailSize(std::string_view name, std::atomic<int32_t>& setting, int32_t fallback) {
  auto v = FindVariableExact(name);
  // A missing variable counts as 0 and so takes the fallback, as does -5. The variable is written
  // back in every case, so it and the setting hold the same number.
  int32_t value = v ? ScriptIntegerPart(v->value) : 0;
  if (value <= 0) value = fallback;
  SetVariableNumber(name, value);
  setting.store(value);
}

}  // namespace

int32_t MaxTextureSizeFor(int32_t width, uint64_t videoMemoryBytes) {
  // Rounds down to whole megabytes, so 6.5 MB counts as 6, is not above the 6 MB limit, and a
  // width of 512 gives 256. Dividing first keeps even UINT64_MAX from overflowing.
  uint64_t memory = videoMemoryBytes / kMegabyte * kMegabyte;
  if (width > 0 && width <= 256) return 256;
  if (width > 0 && width <= 512) return memory > 6 * kMegabyte ? 512 : 256;
  if (width > 0 && width <= 1024) return memory > 24 * kMegabyte ? 1024 : 512;
  // Widths of 0 or less fail each test above and end here, together with those over 1024; a width
  // of 4096 is still published as 2048 at most.
  return memory > 96 * kMegabyte ? 2048 : 1024;
}

int InitSystemVariableTable() {
  EngineTunings& t = Tunings();
  // Both directions use thousandths: a saved 1500 becomes the factor 1.5, and a factor of 1.5
  // creates the variable as 1500.
  Preference(
      "#SYSTEM_text_speed", [&](double v) { t.textSpeedFactor.store(static_cast<float>(v / 1000.0)); },
      [&] { return static_cast<double>(t.textSpeedFactor.load()) * 1000.0; });
  Preference(
      "#SYSTEM_keep_skip", [&](double v) { t.keepSkip.store(ScriptIntegerPart(v)); },
      [&] { return t.keepSkip.load(); });
  Preference(
      "#SYSTEM_skip_absolute", [&](double v) { t.skipAbsolute.store(ScriptIntegerPart(v)); },
      [&] { return t.skipAbsolute.load(); });
  Preference(
      "#SYSTEM_play_speed", [](double v) { SetPlaySpeed(ScriptIntegerPart(v)); },
      [] { return Engine().playSpeedIndex.load(); });
  // Written without looking at the old value: a path restored with the shared file gives way to
  // the present folder, as the information texts below do.
  SetVariableText("#SYSTEM_save_path", GetSaveFolder());
  Preference(
      "#SYSTEM_auto_wait_per_character", [&](double v) { t.autoWaitPerCharacter.store(ScriptIntegerPart(v)); },
      [&] { return t.autoWaitPerCharacter.load(); });
  Preference(
      "#SYSTEM_auto_text_break_voice", [&](double v) { t.autoTextBreakVoice.store(ScriptIntegerPart(v)); },
      [&] { return t.autoTextBreakVoice.load(); });
  Preference(
      "#SYSTEM_click_break_voice", [&](double v) { t.clickBreakVoice.store(ScriptIntegerPart(v)); },
      [&] { return t.clickBreakVoice.load(); });
  SystemInformation info = ReadSystemInformationFrom("");
  SetVariableText("#SYSTEM_information_os", info.os);
  SetVariableText("#SYSTEM_information_cpu", info.cpu);
  SetVariableText("#SYSTEM_information_memory", info.memory);
  SetVariableText("#SYSTEM_information_video", info.video);
  SetVariableText("#SYSTEM_information_directx", info.graphics);
  SetVariableText("#SYSTEM_version", "1.00");
  // The unknown-memory value passes each memory limit, so only the display's texture width
  // decides.
  SetVariableNumber("#SYSTEM_max_texture_size", MaxTextureSizeFor(SdlDisplayMaxTextureWidth(), kUnknownVideoMemory));
  // Width and height fall back separately, so one missing size does not reset the other.
  ThumbnailSize("#SYSTEM_save_thumbnail_width", t.saveThumbnailWidth, 100);
  ThumbnailSize("#SYSTEM_save_thumbnail_height", t.saveThumbnailHeight, 75);
  return 1;
}

}  // namespace orv
