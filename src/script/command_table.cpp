/*
 * Maps the word at a script position to the function that runs it. A fixed array pairs command
 * names with handlers; FindBuiltinCommand matches the text against it, and a handler takes a
 * CommandCall and returns the cursor where the script goes on. The array is mutable, since
 * SetCommandHandler swaps handlers in place, so an entry pointer handed out earlier shows the new
 * handler as well. The remaining functions work out that cursor for statements that succeeded,
 * failed or are merely consumed.
 */
#include "script/command_table.h"

#include <array>

#include "script/command_args.h"
#include "script/commands_action.h"
#include "script/commands_backlog.h"
#include "script/commands_choice.h"
#include "script/commands_create.h"
#include "script/commands_effect.h"
#include "script/commands_font.h"
#include "script/commands_load.h"
#include "script/commands_move.h"
#include "script/commands_movie.h"
#include "script/commands_set.h"
#include "script/commands_shell.h"
#include "script/commands_sound.h"
#include "script/commands_text.h"
#include "script/commands_write_file.h"

namespace orv {

namespace {

// Every command by name with its handler. A command whose handler is
// ConsumeCommandStatement is not built: its statement is consumed without
// effect and the script goes on.
std::array<BuiltinCommand, kBuiltinCommandCount> g_commands = {{
    // Creation.
    {"CreateName", CreateNameCommand},
    {"CreateAnimation", CreateAnimationCommand},
    {"CreateProcess", CreateProcessCommand},
    {"CreateColor", CreateColorCommand},
    {"CreateEffect", CreateEffectCommand},
    {"CreateFrame", CreateFrameCommand},
    {"CreateTexture", CreateTextureCommand},
    {"CreateClipTexture", CreateClipTextureCommand},
    {"CreateDifferenceTexture", CreateDifferenceTextureCommand},
    {"CreateMask", CreateMaskCommand},
    {"CreateStencil", CreateStencilCommand},
    {"CreateSurface", CreateSurfaceCommand},
    {"CreateMovie", CreateMovieCommand},
    {"CreateCube", CreateCubeCommand},
    {"CreateSound", CreateSoundCommand},
    {"CreateText", CreateTextCommand},
    {"CreateWindow", CreateWindowCommand},
    {"CreateCamera", CreateCameraCommand},
    {"CreateChoice", CreateChoiceCommand},
    {"CreateBacklog", CreateBacklogCommand},
    {"CreateScrollbar", CreateScrollbarCommand},
    // Loading.
    {"LoadImage", LoadImageCommand},
    {"LoadClipImage", LoadClipImageCommand},
    {"LoadColor", LoadColorCommand},
    {"LoadFont", LoadFontCommand},
    {"LoadText", LoadTextCommand},
    {"LoadFile", LoadFileCommand},
    {"UnloadFile", UnloadFileCommand},
    {"LoadKVT", LoadKvtCommand},
    // Actions, requests and waits.
    {"Request", RequestCommand},
    {"Delete", DeleteCommand},
    {"Fade", FadeCommand},
    {"Move", MoveCommand},
    {"BezierMove", BezierMoveCommand},
    {"Zoom", ZoomCommand},
    {"Rotate", RotateCommand},
    {"Shake", ShakeCommand},
    {"MoveCamera", MoveCameraCommand},
    {"MoveCube", MoveCameraCommand},
    {"Draw", DrawCommand},
    {"DrawEffect", DrawEffectCommand},
    {"DrawTransition", DrawTransitionCommand},
    {"Wait", WaitCommand},
    {"WaitKey", WaitKeyCommand},
    {"WaitMove", WaitMoveCommand},
    {"WaitFade", WaitFadeCommand},
    {"WaitZoom", WaitZoomCommand},
    {"WaitRotate", WaitRotateCommand},
    {"WaitShake", WaitShakeCommand},
    {"WaitPlay", WaitPlayCommand},
    {"WaitText", WaitTextCommand},
    {"WaitAction", WaitActionCommand},
    // Settings of nodes.
    {"SetChip", SetChipCommand},
    {"SetAlias", SetAliasCommand},
    {"SetVertex", SetVertexCommand},
    {"SetShade", SetShadeCommand},
    {"SetTone", SetToneCommand},
    {"SetImage", SetImageCommand},
    {"SetSurface", SetSurfaceCommand},
    {"SetComposite", SetCompositeCommand},
    {"SetBlur", SetBlurCommand},
    {"SetStream", SetStreamCommand},
    {"SetFov", SetFovCommand},
    {"SetNextFocus", SetNextFocusCommand},
    {"SetScrollbar", SetScrollbarCommand},
    {"SetScrollSpeed", SetScrollSpeedCommand},
    {"SetBacklog", SetBacklogCommand},
    {"Disable", DisableCommand},
    // Sound.
    {"SetVolume", SetVolumeCommand},
    {"SetPan", SetPanCommand},
    {"SetFrequency", SetFrequencyCommand},
    {"SetLoop", SetLoopCommand},
    {"SetLoopPoint", SetLoopPointCommand},
    {"SoundEffect", SoundEffectCommand},
    // Game, system and files.
    {"MoviePlay", MoviePlayCommand},
    {"ClearScore", ConsumeCommandStatement},
    {"ClearBacklog", ClearBacklogCommand},
    {"SetBaseTextInterval", SetBaseTextIntervalCommand},
    {"SetFont", SetFontCommand},
    {"Save", ConsumeCommandStatement},
    {"Load", ConsumeCommandStatement},
    {"DeleteSaveFile", ConsumeCommandStatement},
    {"Position", PositionCommand},
    {"CursorPosition", ConsumeCommandStatement},
    {"MoveCursor", ConsumeCommandStatement},
    {"DateTime", ConsumeCommandStatement},
    {"WriteFile", WriteFileCommand},
    {"SetShortcut", ConsumeCommandStatement},
    {"Escape", ConsumeCommandStatement},
    {"Reset", ConsumeCommandStatement},
    {"Exit", ConsumeCommandStatement},
    {"System", SystemCommand},
}};

}  // namespace

// The pointer leads to kBuiltinCommandCount entries in table order. It stays valid for the whole
// run, as the array is static and has a fixed size.
const BuiltinCommand* BuiltinCommands() { return g_commands.data(); }

// Scans the table from the top and returns the first entry that fits. "Move" also passes the
// prefix test where the text says "MoveCamera"; the terminator check on the byte at pos + 4 is
// what tells the two apart.
const BuiltinCommand* FindBuiltinCommand(std::string_view text, size_t pos) {
  // substr throws for a position past the end, so this test has to come first. It also makes rest
  // at least one byte long, which the read of rest[0] below relies on.
  if (pos >= text.size()) return nullptr;
  std::string_view rest = text.substr(pos);
  for (const BuiltinCommand& command : g_commands) {
    // The size must be strictly greater than the name's, so a byte is left for the terminator
    // test: a name that ends the text exactly is not a match. Comparing the first letter is a
    // cheap reject before the full comparison.
    if (rest.size() > command.name.size() && rest[0] == command.name[0] && rest.starts_with(command.name) &&
        IsCommandTerminator(text, pos + command.name.size())) {
      return &command;
    }
  }
  return nullptr;
}

// The name is compared whole, without the terminator rule of FindBuiltinCommand. Passing the
// returned handler back in a second call restores the earlier state.
CommandHandler SetCommandHandler(std::string_view name, CommandHandler handler) {
  for (BuiltinCommand& command : g_commands) {
    if (command.name == name) {
      CommandHandler old = command.handler;
      command.handler = handler;
      return old;
    }
  }
  // An unknown name changes nothing; entries are never added here.
  return nullptr;
}

// In a text of 20 bytes, an end of 11 gives 12, while an end of 20 gives 20.
size_t CursorPastStatement(const CommandCall& call, size_t end) {
  return end < call.text.size() ? end + 1 : call.text.size();
}

// Skips from call.cursor, not from wherever parsing stopped. Handlers therefore advance a copy and
// leave call.cursor at the command name.
size_t ConsumeFailedStatement(const CommandCall& call) { return SkipStatement(call.text, call.cursor); }

// The list is parsed only to find where it ends; the arguments are dropped unread.
size_t ConsumeCommandStatement(CommandCall& call) {
  ArgumentList args;
  // A copy, because the failure path below still needs call.cursor at the start of the statement.
  size_t cursor = call.cursor;
  if (!ExtractArgumentList(call.text, cursor, args)) return ConsumeFailedStatement(call);
  return CursorPastStatement(call, cursor);
}

}  // namespace orv
