// LoadFont (glyph images rendered ahead into the text-image cache, kept by a
// font node), SetFont (the default font of every later text) and
// SetBaseTextInterval (the base interval between revealed glyphs).
#include "script/commands_font.h"

#include <vector>

#include "core/color_text.h"
#include "core/engine_state.h"
#include "core/lock_table.h"
#include "core/settings.h"
#include "core/text_helpers.h"
#include "platform/cp932.h"
#include "scene/font_node.h"
#include "script/command_args.h"
#include "script/create_command.h"
#include "script/font_words.h"
#include "text/font_object.h"
#include "text/glyph_cache.h"
#include "text/text_settings.h"

namespace orv {

namespace {

void DeleteEntries(const std::vector<uint32_t>& ids) {
  for (uint32_t id : ids) DeleteTextImage(id);
}

// Renders every character of text with the font under the text lock, which
// is let go before the scene lock is taken. The ids, or nothing when a
// character could not be rendered or the program quits (the entries made are
// deleted again).
std::optional<std::vector<uint32_t>> RenderCharacters(std::string_view face, int32_t height, int32_t weight,
                                                      int32_t textColour, int32_t outlineColour, int32_t flags,
                                                      std::string_view text) {
  SlotLock textLock(kSlotText);
  FontObject saved, font;
  if (!ResetFontToSettings(&saved)) return std::nullopt;
  std::vector<uint32_t> ids;
  bool ok = false;
  if (InitFontFromSettings(&font)) {
    font.outlineFlags = flags;
    font.textColour = static_cast<uint32_t>(textColour) & 0xFFFFFF;
    font.outlineColour = static_cast<uint32_t>(outlineColour) & 0xFFFFFF;
    ok = CreateFontWithStyle(&font, face, height, weight, 0, 0, 0) == 1;
    ids.reserve(CountChars(text));
    for (size_t i = 0; ok && i < text.size(); i = NextCharPos(text, i)) {
      const int32_t id = Quitting() ? -1 : RenderTextImage(&font, CharCodeAt(text, i));
      if (id <= 0) ok = false;
      else ids.push_back(static_cast<uint32_t>(id));
    }
    ReleaseFontHandle(&font);
    FreeFontObject(&font);
  }
  ReleaseFontHandle(&saved);
  FreeFontObject(&saved);
  if (!ok) {
    DeleteEntries(ids);
    return std::nullopt;
  }
  return ids;
}

}  // namespace

size_t LoadFontCommand(CommandCall& call) {
  CreateCommand c(call);
  if (!c.Begin("LoadFont")) return c.Result();
  Argument name = c.Next(ArgQuoted);
  Argument face = c.Next(ArgQuoted);
  Argument height = c.Next(ArgPlain);
  Argument textColour = c.Next(ArgPlain), outlineColour = c.Next(ArgPlain);
  Argument weight = c.Next(ArgPlain), outline = c.Next(ArgPlain);
  Argument characters = c.Last(ArgQuoted);
  int32_t text = 0, edge = 0;
  if (!ParseColorLiteral(textColour.view(), &text, nullptr) || !ParseColorLiteral(outlineColour.view(), &edge, nullptr) ||
      !IsIntegerText(height.view()))
    return c.Result();
  auto ids = RenderCharacters(CutOnCharBoundary(face.view(), kFaceNameMax), TextToInt32(height.view()),
                              FontWeightFromWord(weight.view()), text, edge, OutlineFlagsFromWord(outline.view()),
                              characters.view());
  if (!ids) return c.Result();
  if (!c.BuildPath(name) || !CreateFontNode(c.path(), c.ownerKey(), c.scope(), c.text(), *ids)) DeleteEntries(*ids);
  return c.Result();
}

size_t SetFontCommand(CommandCall& call) {
  ArgumentList args;
  size_t end = call.cursor;
  if (!ExtractArgumentList(call.text, end, args)) return ConsumeFailedStatement(call);
  Argument face = NextArgument(args, call.block, nullptr, 0, ArgQuoted);
  Argument size = NextArgument(args, call.block, nullptr, 0, ArgPlain);
  Argument textColour = NextArgument(args, call.block, nullptr, 0, ArgPlain);
  Argument outlineColour = NextArgument(args, call.block, nullptr, 0, ArgPlain);
  Argument weight = NextArgument(args, call.block, nullptr, 0, ArgPlain);
  Argument outline = NextArgument(args, call.block, nullptr, 0, ArgPlain);
  int32_t text = 0, edge = 0;
  if (ParseColorLiteral(textColour.view(), &text, nullptr) && ParseColorLiteral(outlineColour.view(), &edge, nullptr) &&
      IsIntegerText(size.view()))
    SetFontSettings(face.view(), TextToInt32(size.view()), text, edge, FontWeightFromWord(weight.view()),
                    OutlineFlagsFromWord(outline.view()));
  return CursorPastStatement(call, end);
}

// Takes no lock: the interval is one word that the reveal reads.
size_t SetBaseTextIntervalCommand(CommandCall& call) {
  ArgumentList args;
  size_t end = call.cursor;
  if (!ExtractArgumentList(call.text, end, args)) return ConsumeFailedStatement(call);
  // Read as a string, so that a quoted number serves as well as a bare one.
  Argument ms = NextArgument(args, call.block, nullptr, 0, ArgQuoted);
  std::string_view value = TrimBlanks(ms.view());
  // A negative value is refused by SetTextInterval.
  if (!value.empty() && IsIntegerText(value)) SetTextInterval(TextToInt32(value));
  return CursorPastStatement(call, end);
}

}  // namespace orv
