/*
 * Makes text nodes, either from a string in the statement or from the text entries of a script
 * block. Both ways measure the text, create an image of that size, lay the text out into it and
 * give the pair to a new node; until the node accepts them, image and text belong to the command
 * and must be freed on each failure. During a load the second way rebuilds just one node, whose
 * name is set beforehand through a mutex-guarded string.
 */
#include "script/commands_text.h"

#include <mutex>
#include <string>
#include <vector>

#include "compositor/image_object.h"
#include "core/engine_state.h"
#include "core/text_helpers.h"
#include "platform/cp932.h"
#include "scene/change_cores.h"
#include "scene/node_queries.h"
#include "scene/text_node.h"
#include "script/create_command.h"
#include "script/node_path.h"
#include "script/script_context.h"
#include "text/text_layout.h"
#include "text/text_object.h"
#include "text/text_settings.h"

namespace orv {

namespace {

std::mutex restoringMutex;
std::string restoringName;

// Tests only the beginning and ignores case, so "auto" and "AUTOMATIC" both count.
bool IsAutoWord(std::string_view text) { return StartsWithNoCase(text, "AUTO"); }

// A size argument: AUTO (measured), an integer, or neither (the command ends).
bool ReadSize(const Argument& arg, bool* isAuto, int32_t* value) {
  *isAuto = IsAutoWord(arg.view());
  // *value is left untouched here; the caller fills the size in after measuring.
  if (*isAuto) return true;
  if (!IsIntegerText(arg.view())) return false;
  *value = TextToInt32(arg.view());
  return true;
}

// The pointers come by value, so the caller's own copies still hold the old addresses and must not
// be used afterwards.
void FreePair(ImageObject* image, TextObject* text) {
  FreeTextObject(&text);
  FreeImageObject(&image);
}

// A margin argument: missing, or beginning with "NULL", takes the setting.
int32_t MarginArgument(const Argument& arg, int32_t setting) {
  if (!arg.present() || arg.view().empty() || StartsWithNoCase(arg.view(), "NULL")) return setting;
  return TextToInt32(arg.view());
}

// Only a missing or empty argument takes the default; a written 0 stays 0.
int32_t LimitArgument(const Argument& arg, int32_t missing) {
  if (!arg.present() || arg.view().empty()) return missing;
  return TextToInt32(arg.view());
}

struct FoundBlock {
  ScriptContext* context = nullptr;
  ScriptBlock* block = nullptr;
};

// Returns the first match in list order. runningOnly accepts states 1 and 2, otherwise 0 is
// accepted as well; blocks in other states are passed over.
ScriptBlock* FindNamedBlock(ScriptContext& context, std::string_view name, bool runningOnly) {
  for (ScriptBlock* b = &context.firstBlock; b; b = b->next) {
    const int32_t state = static_cast<int32_t>(b->state.load());
    const bool wanted = runningOnly ? (state == 1 || state == 2) : (state >= 0 && state <= 2);
    if (wanted && b->name == name) return b;
  }
  return nullptr;
}

// The running context's block of that name (running or waiting first), else
// one in any context of the chain from the last link backwards.
FoundBlock FindTextSourceBlock(ScriptContext* running, std::string_view name) {
  // Two passes, so that a block in state 1 or 2 wins over one of the same name in state 0 that
  // stands earlier in the list.
  if (running) {
    if (ScriptBlock* b = FindNamedBlock(*running, name, true)) return {running, b};
    if (ScriptBlock* b = FindNamedBlock(*running, name, false)) return {running, b};
  }
  for (ScriptContext* c = LastContext(); c; c = c->prev)
    if (ScriptBlock* b = FindNamedBlock(*c, name, false)) return {c, b};
  return {};
}

}  // namespace

void SetRestoringNodeName(std::string_view name) {
  std::lock_guard<std::mutex> lock(restoringMutex);
  restoringName.assign(name);
}

// Returns a copy, because a reference would be read after the lock is gone.
std::string RestoringNodeName() {
  std::lock_guard<std::mutex> lock(restoringMutex);
  return restoringName;
}

size_t CreateTextCommand(CommandCall& call) {
  CreateCommand c(call);
  if (!c.Begin("CreateText")) return c.Result();
  Argument name = c.Next(ArgQuoted);
  const int32_t priority = ArgumentToInt(c.Next(ArgPlain));
  Argument x = c.Next(ArgPlain), y = c.Next(ArgPlain);
  Argument widthArg = c.Next(ArgPlain), heightArg = c.Next(ArgPlain);
  Argument text = c.Last(ArgQuoted);
  bool autoWidth = false, autoHeight = false;
  int32_t width = 0, height = 0;
  if (!ReadSize(widthArg, &autoWidth, &width) || !ReadSize(heightArg, &autoHeight, &height)) return c.Result();
  if (autoWidth || autoHeight) {
    int32_t measuredWidth = 0, measuredHeight = 0;
    // An AUTO side is passed as 0 and a fixed side as its number: AUTO by 100 measures with 0 and
    // 100, then only the width is replaced.
    if (!MeasureText(text.view(), &measuredWidth, &measuredHeight, autoWidth ? 0 : width, autoHeight ? 0 : height))
      return c.Result();
    if (autoWidth) width = measuredWidth;
    if (autoHeight) height = measuredHeight;
  }
  ImageObject* image = CreateImageObject(width, height, 0, 0);
  if (!image) return c.Result();
  const TextSettings settings = GetTextSettings();
  TextObject* laid = LayoutText(image, text.view(), settings.marginLine, settings.marginRow, autoHeight);
  if (!laid) {
    FreeImageObject(&image);
    return c.Result();
  }
  laid->ownerKey = c.ownerKey();
  // The path is built after the layout, so a bad name has to free both objects.
  if (!c.BuildPath(name)) {
    FreePair(image, laid);
    return c.Result();
  }
  c.SuspendFramesInBareBlock();
  // On success the node keeps image and text; they are freed only when it was not made.
  if (!CreateTextNode(c.scope(), c.ownerKey(), c.text(), c.path(), priority, x.view(), y.view(), image, laid))
    FreePair(image, laid);
  return c.Result();
}

size_t LoadTextCommand(CommandCall& call) {
  CreateCommand c(call);
  if (!c.Begin("LoadText")) return c.Result();
  Argument blockName = c.Next(ArgQuoted);
  Argument entryName = c.Next(ArgQuoted);
  Argument pattern = c.Next(ArgQuoted);
  Argument widthArg = c.Next(ArgPlain), heightArg = c.Next(ArgPlain);
  Argument glyphMargin = c.Next(ArgPlain);
  Argument rowMargin = c.Last(ArgPlain);
  const TextSettings settings = GetTextSettings();
  const int32_t marginLine = MarginArgument(glyphMargin, settings.marginLine);
  const int32_t marginRow = MarginArgument(rowMargin, settings.marginRow);
  // Without width or height arguments the text is laid out within 1024 by 576.
  const int32_t width = LimitArgument(widthArg, 1024), height = LimitArgument(heightArg, 576);

  // The records lock is a leaf: what is needed is copied out under it. The
  // file's text stays: its slot is released only on this chain's own thread.
  std::vector<TextBlock> entries;
  std::string blockScope;
  const ScriptFileSlot* file = nullptr;
  int32_t owner = -1;
  {
    std::lock_guard<std::recursive_mutex> records(ScriptRecordsMutex());
    // The found pointers are used only inside this scope; entries, scope and owner are copied
    // because the blocks may change once the lock is released.
    const FoundBlock found = FindTextSourceBlock(call.context, blockName.view());
    if (!found.block || found.block->fileSlot < 0 || found.block->fileSlot >= kScriptSlots) return c.Result();
    entries = found.block->textBlocks;
    blockScope = found.block->scope;
    file = &found.context->slots[found.block->fileSlot];
    owner = found.context->ownerId.load();
  }
  const std::string_view fileText = file->text;

  // The pattern matches by prefix: "@box*" becomes "box" and fits "box01". Text after the star is
  // ignored, and a pattern without a star matches by prefix too.
  std::string_view head = pattern.view();
  if (head.starts_with('@')) head.remove_prefix(1);
  if (const size_t star = FindChar(head, '*'); star != std::string_view::npos) head = head.substr(0, star);

  // A load's replay builds the same scope as the script did, so that the text
  // comes back at the path its record was saved from and takes its state.
  const bool loading = Engine().state.load() == kStateLoading;
  // Block scope "a" and entry "b" give "a/b"; an entry beginning with "@" replaces the block scope
  // altogether.
  std::string scope = blockScope;
  if (!scope.empty() && !scope.ends_with('/')) scope += '/';
  if (entryName.view().starts_with('@')) {
    scope = std::string(entryName.view());
  } else {
    scope += entryName.view();
  }
  const std::string restoring = loading ? RestoringNodeName() : std::string();

  int32_t offsetX = 0, offsetY = 0;
  for (const TextBlock& entry : entries) {
    if (entry.name != entryName.view() || !entry.head.starts_with(head)) continue;
    // textEnd is the last position of the text itself, so one is added to get an exclusive end.
    const size_t start = entry.textStart, end = entry.textEnd + 1;
    // Skips an entry whose range does not fit the file text, before anything reads from it.
    if (end > fileText.size() || start > end) continue;
    int32_t w = 0, h = 0;
    const bool measured = MeasureTextFile(fileText, start, end, &w, &h, marginLine, marginRow, width, height);
    // In a load, only the entry with the name being restored passes, and only while its node does
    // not exist yet. This lets repeated heads be restored one after another.
    if (loading && (entry.head != restoring || NodeExists(entry.head, scope, owner))) continue;
    if (!measured) continue;
    ImageObject* image = CreateImageObject(w, h, 0, 0);
    if (!image) break;
    int32_t continueX = 0, continueY = 0;
    TextObject* laid = LayoutTextFile(image, file, fileText, start, end, &continueX, &continueY, marginLine,
                                      marginRow, width, height);
    if (!laid) {
      FreeImageObject(&image);
      break;
    }
    laid->ownerKey = owner;
    std::string path;
    // A failure from here on keeps the nodes made by earlier rounds; only this round's pair is
    // freed.
    if (!BuildNodePath(entry.head, path, scope)) {
      FreePair(image, laid);
      break;
    }
    if (!CreateTextNode(scope, owner, c.text(), path, -1, std::to_string(offsetX), std::to_string(offsetY), image,
                        laid)) {
      FreePair(image, laid);
    } else {
      // The entry's head becomes an alias of the full path, so scripts can name the text without
      // its scope.
      SetNodeAlias(entry.head, owner, path);
    }
    // The next text starts where this one stopped: from 40, a continueX of 120 gives 160. A 0 sets
    // that offset back to 0 instead of keeping it. This happens even if the node could not be
    // made.
    offsetX = continueX ? offsetX + continueX : 0;
    offsetY = continueY ? offsetY + continueY : 0;
    // A load restores one node per run, so the loop ends after the first attempt.
    if (loading) break;
  }
  return c.Result();
}

}  // namespace orv
