/*
 * Builds the frame lists of the wait icons and publishes them in a table with one entry for each
 * kind. A list is filled completely before Store swaps it in under the mutex, and a reader copies
 * the pointer under the same mutex, so it can go on using its list after a replacement.
 */
#include "text/text_icons.h"

#include <array>
#include <mutex>

#include "compositor/image_object.h"
#include "compositor/load_image_object.h"
#include "core/file_stream.h"
#include "core/ini_reader.h"
#include "core/settings.h"
#include "core/variable_store.h"
#include "text/icon_pattern.h"

namespace orv {

namespace {

std::mutex iconMutex;
std::array<std::shared_ptr<const IconFrameList>, 4> icons;  // by kind; 0 unused

// Unknown kinds map to entry 0, which stays null, so asking for their frames gives the empty list.
int IndexOf(int32_t kind) { return kind >= WaitKindPage && kind <= WaitKindAuto ? kind : 0; }

void Store(int32_t kind, std::shared_ptr<const IconFrameList> list) {
  // Locals are destroyed in reverse order, so this must stay declared above the lock for the old
  // images to be freed with the mutex open.
  std::shared_ptr<const IconFrameList> old;  // let go after the mutex
  std::lock_guard<std::mutex> lock(iconMutex);
  old = std::move(icons[IndexOf(kind)]);
  icons[IndexOf(kind)] = std::move(list);
}

}  // namespace

std::shared_ptr<IconFrameList> BuildIconFrames(std::string_view value) {
  auto list = std::make_shared<IconFrameList>();
  const auto pattern = ParseIconPattern(value);
  if (!pattern) return list;
  // Numbers run from 0 to count inclusive, so a series may start at 0 or 1. For "f%02d#3", a
  // missing f00 gives f01 to f03; if f00 to f02 all load, f03 is not tried.
  for (int32_t j = 0; j <= pattern->count && static_cast<int32_t>(list->frames.size()) < pattern->count; ++j) {
    ImageObject* frame = LoadImageObject(FormatIconName(pattern->pattern, j));
    if (!frame) continue;
    // Frames point into the list itself, so the list must not be moved or copied and has to
    // outlive their drawing.
    frame->clip = &list->scratch;
    frame->clip24 = &list->scratch;
    list->frames.emplace_back(frame, [](ImageObject* o) { FreeImageObject(&o); });
  }
  return list;
}

int LoadTextIcons() {
  // Empty lists go in first, so frames from an earlier load do not survive a settings file that
  // cannot be read.
  for (int32_t kind : {WaitKindPage, WaitKindLine, WaitKindAuto}) Store(kind, std::make_shared<IconFrameList>());
  std::string text;
  if (!ReadWholeFile(kSystemIniPath, text)) return 0;
  const IniText ini(text);  // prepared once for the three keys
  const std::pair<int32_t, const char*> keys[] = {
      {WaitKindLine, "icon_line"}, {WaitKindPage, "icon_page"}, {WaitKindAuto, "icon_auto"}};
  for (const auto& [kind, key] : keys) {
    std::string value;
    ReadIniString(ini, kSectionIcon, key, 260, value);
    Store(kind, BuildIconFrames(value));
  }
  return 1;
}

int ReloadTextIcon(int32_t kind) {
  // Indexed by kind, so the order must follow TextIconKind.
  static const char* names[] = {nullptr, "$SYSTEM_text_icon_page", "$SYSTEM_text_icon_line",
                                "$SYSTEM_text_icon_auto"};
  if (!IndexOf(kind)) return 0;
  const auto variable = GetOrCreateVariableExact(names[kind]);
  if (!variable || variable->text.empty()) return 0;
  // Text that is not a valid pattern still replaces the list, with one that has no frames, and
  // returns 1.
  Store(kind, BuildIconFrames(variable->text));
  return 1;
}

std::shared_ptr<const IconFrameList> GetTextIconFrames(int32_t kind) {
  std::lock_guard<std::mutex> lock(iconMutex);
  if (auto list = icons[IndexOf(kind)]) return list;
  static const auto empty = std::make_shared<const IconFrameList>();
  return empty;
}

int ReleaseTextIcons() {
  for (int32_t kind : {WaitKindPage, WaitKindLine, WaitKindAuto}) Store(kind, nullptr);
  return 1;
}

}  // namespace orv
