// Built-ins over files, saves, the game window and the engine state, and the
// registration of every built-in.
#include "core/engine_state.h"
#include "core/file_stream.h"
#include "core/game_window.h"
#include "platform/message.h"
#include "platform/cp932.h"
#include "platform/message_box.h"
#include "script/builtin_arguments.h"
#include "script/builtins_internal.h"
#include "script/interpreter.h"
#include "script/scene_hooks.h"
#include "script/script_block.h"
#include "script/system_hooks.h"

namespace orv {
namespace builtins {

using namespace builtin_args;

namespace {

// Pairs a word a script may pass with the message-box style bits it selects.
struct Word {
  const char* text;
  uint32_t style;
};

constexpr Word kButtonWords[] = {{"OK", kMbOk},           {"OKCANCEL", kMbOkCancel},
                                 {"ABORTRETRYIGNORE", kMbAbortRetryIgnore},
                                 {"YESNOCANCEL", kMbYesNoCancel}, {"YESNO", kMbYesNo},
                                 {"RETRYCANCEL", kMbRetryCancel}};
constexpr Word kIconWords[] = {{"EXCLAMATION", kMbIconWarning},
                               {"STOP", kMbIconError},
                               {"INFORMATION", kMbIconInformation},
                               {"QUESTION", kMbIconQuestion}};

// The array size is deduced, so either word table can grow without a count to update. Case is
// ignored, and an unknown word yields 0, which adds no bits to the style.
template <size_t N>
uint32_t StyleOf(const Word (&words)[N], const std::string& text) {
  for (const Word& w : words)
    if (EqualsNoCase(text, w.text)) return w.style;
  return 0;
}

// The script's numbering of the box's answers.
int ScriptAnswer(intptr_t answer) {
  // Scripts see these numbers, so they must stay stable: Yes gives 2 and No gives 3. Cancel and
  // any answer not listed both give 0, so a script cannot tell them apart.
  switch (answer) {
    case kIdOk: return 1;
    case kIdCancel: return 0;
    case kIdAbort: return 4;
    case kIdRetry: return 5;
    case kIdIgnore: return 6;
    case kIdYes: return 2;
    case kIdNo: return 3;
    case 10: return 7;  // try again
    case 11: return 8;  // continue
    default: return 0;
  }
}

// Passed to RequestMessageBox as a callback; true as soon as the engine state is no longer a
// running one.
bool RunEnding() { return !IsRunningState(Engine().state.load()); }

}  // namespace

// Shows a message box and returns the answer in the script's numbering. Frames are kept running
// while the box is up: when they were stopped, this call starts them and stops them again
// afterwards.
double Message(ExprCursor& cursor, std::string&) {
  auto args = ReadBuiltinArguments(cursor);
  std::string caption = TextArg(Arg(args, 0)), text = TextArg(Arg(args, 1));
  uint32_t style = 0;
  // Button and icon words are optional and combine into one style: "YESNO" with "QUESTION" gives
  // kMbYesNo | kMbIconQuestion.
  if (args.size() > 2) style |= StyleOf(kButtonWords, TextArg(args[2]));
  if (args.size() > 3) style |= StyleOf(kIconWords, TextArg(args[3]));
  ScriptBlock* block = cursor.block;
  // Remembers whether this call started the frames. Without it, frames that were already running
  // before the box would be stopped when it closes.
  bool started = false;
  if (block) {
    started = PrepareFramesForWait(1, *block) != 0;
  } else if (!scene_hooks::FramesRunning()) {
    // The argument reads as a run switch: 1 lets frames run, 0 halts them, the same sense
    // LockVideo uses.
    scene_hooks::SuspendFrames(1);
    started = true;
  }
  intptr_t answer = RequestMessageBox(style, caption, text, RunEnding);
  if (started) {
    if (block)
      PrepareFramesForWait(0, *block);
    else
      scene_hooks::SuspendFrames(0);
  }
  return ScriptAnswer(answer);
}

// Simulates a key press by posting WM_KEYDOWN to the game. The result is the argument's own number
// whether or not a key was posted; an empty key text posts nothing.
double KickShortcut(ExprCursor& cursor, std::string&) {
  const ExprValue arg = Arg(ReadBuiltinArguments(cursor), 0);
  std::string key = TextArg(arg);
  if (key.empty()) return arg.number;
  // Lowers bytes above 'Z' by 32, which turns 'a' (97) into 'A' (65) and leaves digits and
  // capitals alone. This has to come before the name comparison, so that "escape" matches too.
  for (char& c : key)
    if (static_cast<uint8_t>(c) > 'Z') c = static_cast<char>(static_cast<uint8_t>(c) - 32);
  // Apart from the two names, just the first character counts. Virtual-key codes of letters and
  // digits equal their ASCII codes, so "a" posts 65.
  uint32_t code = key == "ESCAPE" ? VK_ESCAPE : key == "SPACE" ? VK_SPACE : static_cast<uint8_t>(key[0]);
  // Unlike in Message, frames started here are left running after the call.
  if (!scene_hooks::FramesRunning()) scene_hooks::SuspendFrames(1);
  PostGameMessage(WM_KEYDOWN, code, 1);
  return arg.number;
}

double AvailableFile(ExprCursor& cursor, std::string&) {
  std::string file = TextArg(Arg(ReadBuiltinArguments(cursor), 0));
  std::string bytes;
  // Three results: 1 when the whole file could be read, 0 when it exists but the read failed, -1
  // when it is not found. The bytes read are dropped.
  if (ReadWholeFile(file, bytes)) return 1;
  return FileExists(file) ? 0 : -1;
}

double ExistSave(ExprCursor& cursor, std::string&) {
  int32_t slot = IntegerArg(Arg(ReadBuiltinArguments(cursor), 0));
  // The hook may be unset; the slot then counts as absent. MountSavedata treats its own hook the
  // same way.
  auto exists = GetSystemHooks().saveSlotExists;
  return exists ? exists(slot) : 0;
}

double MountSavedata(ExprCursor& cursor, std::string&) {
  int32_t slot = IntegerArg(Arg(ReadBuiltinArguments(cursor), 0));
  auto preload = GetSystemHooks().preloadSaveSlot;
  return preload ? preload(slot) : 0;
}

double IsInterrupt(ExprCursor& cursor, std::string&) {
  ReadBuiltinArguments(cursor);
  // Both conditions must hold: the engine is in the sub-screen state and the calling block has its
  // interrupt flag set. Without a block the result is 0, and the check order keeps a null block
  // from being read.
  return Engine().state.load() == kStateSubScreen && cursor.block && cursor.block->interrupt.load() != 0 ? 1 : 0;
}

}  // namespace builtins

// Binds each script-visible name to its function; the evaluator can reach these built-ins by name
// once this has run.
void RegisterBuiltinFunctions() {
  static constexpr struct {
    const char* name;
    BuiltinFunction function;
  } kBuiltins[] = {
      {"Random", builtins::Random},
      {"RemainTime", builtins::RemainTime},
      {"DurationTime", builtins::DurationTime},
      {"PassageTime", builtins::PassageTime},
      {"ImageHorizon", builtins::ImageHorizon},
      {"ImageVertical", builtins::ImageVertical},
      {"Strlen", builtins::Strlen},
      {"Strstr", builtins::Strstr},
      {"String", builtins::String},
      {"Substr", builtins::Substr},
      {"EnableBacklog", builtins::EnableBacklog},
      {"ExistSave", builtins::ExistSave},
      {"ReadFile", builtins::ReadFile},
      {"ModuleFileName", builtins::ModuleFileName},
      {"BacklogRow", builtins::BacklogRow},
      {"BacklogLine", builtins::BacklogLine},
      {"ScrollbarValue", builtins::ScrollbarValue},
      {"Time", builtins::Time},
      {"MilliTime", builtins::MilliTime},
      {"Integer", builtins::Integer},
      {"SoundAmplitude", builtins::SoundAmplitude},
      {"Conquest", builtins::Conquest},
      {"Message", builtins::Message},
      {"Array", builtins::Array},
      {"AssocArray", builtins::AssocArray},
      {"DeleteArray", builtins::DeleteArray},
      {"Count", builtins::Count},
      {"VariableValue", builtins::VariableValue},
      {"EnableDirect3DHAL", builtins::EnableDirect3DHAL},
      {"Platform", builtins::Platform},
      {"AvailableFile", builtins::AvailableFile},
      {"MountSavedata", builtins::MountSavedata},
      {"KickShortcut", builtins::KickShortcut},
      {"WriteImage", builtins::WriteImage},
      {"IsInterrupt", builtins::IsInterrupt},
      {"LockVideo", builtins::LockVideo},
  };
  // Adding or removing a row fails to compile until this count is changed with it, which catches a
  // row dropped by accident.
  static_assert(std::size(kBuiltins) == 36);
  for (const auto& b : kBuiltins) SetBuiltinFunction(b.name, b.function);
}

}  // namespace orv
