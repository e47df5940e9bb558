// Built-ins that ask the scene, the sound, the backlog and the screen.
#include "compositor/image.h"
#include "core/engine_state.h"
#include "core/tunings.h"
#include "platform/cp932.h"
#include "scene/find_image.h"
#include "scene/node_queries.h"
#include "scene/slider.h"
#include "core/scene_lock.h"
#include "scene/scene_wait.h"
#include "script/builtin_arguments.h"
#include "script/builtins_internal.h"
#include "script/scene_hooks.h"
#include "script/script_block.h"
#include "script/system_hooks.h"

namespace orv::builtins {

using namespace builtin_args;

namespace {

int32_t Ask(int32_t (*query)()) { return query ? query() : 0; }

// The width or height of the image a node holds, 0 without one.
double ImageSize(ExprCursor& cursor, bool width) {
  NodeTarget node = Node(Arg(ReadBuiltinArguments(cursor), 0), cursor.block);
  SceneLockGuard lock;
  const Image* image = FindImageByPath(node.name, node.scope, node.ownerId);
  if (!image) return 0;
  return width ? image->width : image->height;
}

}  // namespace

double RemainTime(ExprCursor& cursor, std::string&) {
  return GetRemainTime(Node(Arg(ReadBuiltinArguments(cursor), 0), cursor.block).path);
}

double DurationTime(ExprCursor& cursor, std::string&) {
  return GetDurationTime(Node(Arg(ReadBuiltinArguments(cursor), 0), cursor.block).path);
}

double PassageTime(ExprCursor& cursor, std::string&) {
  std::string path = Node(Arg(ReadBuiltinArguments(cursor), 0), cursor.block).path;
  return static_cast<double>(GetDurationTime(path)) - GetRemainTime(path);
}

double ImageHorizon(ExprCursor& cursor, std::string&) { return ImageSize(cursor, true); }
double ImageVertical(ExprCursor& cursor, std::string&) { return ImageSize(cursor, false); }

double ScrollbarValue(ExprCursor& cursor, std::string&) {
  return GetScrollbarValue(Node(Arg(ReadBuiltinArguments(cursor), 0), cursor.block).path);
}

// A script polling for a voice to start waits for the next change instead of
// spinning: with a voice argument, a level of 0 waits up to 3 s for an event.
double SoundAmplitude(ExprCursor& cursor, std::string&) {
  auto args = ReadBuiltinArguments(cursor);
  NodeTarget node = Node(Arg(args, 0), cursor.block);
  bool voiceGiven = args.size() > 1;
  std::string voice = voiceGiven ? TextArg(args[1]) : std::string();
  bool matchVoice = voiceGiven && !EqualsNoCase(voice, "NULL");
  int32_t level = 0;
  if (!IsSceneEditPending())
    if (auto amplitude = GetSystemHooks().soundAmplitude) level = amplitude(node.path, node.ownerId, voice, matchVoice);
  if (level == 0 && voiceGiven) {
    Event* blockEvent = cursor.block ? cursor.block->event.get() : nullptr;
    WaitForEngineEvents(kWaitQuit | kWaitStateChanged | kWaitVariablesChanged | kWaitSkipOn | kWaitVoiceProgress,
                        blockEvent, 3000);
  }
  return level;
}

double EnableBacklog(ExprCursor& cursor, std::string&) {
  ReadBuiltinArguments(cursor);
  return Ask(GetSystemHooks().backlogShown);
}

double BacklogRow(ExprCursor& cursor, std::string&) {
  ReadBuiltinArguments(cursor);
  return Ask(GetSystemHooks().backlogRowCount);
}

double BacklogLine(ExprCursor& cursor, std::string&) {
  ReadBuiltinArguments(cursor);
  return Ask(GetSystemHooks().backlogLineCount);
}

double EnableDirect3DHAL(ExprCursor& cursor, std::string&) {
  ReadBuiltinArguments(cursor);
  return Ask(GetSystemHooks().hardwareInterpolation);
}

double WriteImage(ExprCursor& cursor, std::string&) {
  std::string file = TextArg(Arg(ReadBuiltinArguments(cursor), 0));
  auto write = GetSystemHooks().writeScreenImage;
  return write && !file.empty() ? write(file) : 0;
}

// The frames frozen by the script: "TRUE" (any case, or the bare TRUE keyword)
// suspends them, anything else resumes them.
double LockVideo(ExprCursor& cursor, std::string&) {
  const ExprValue arg = Arg(ReadBuiltinArguments(cursor), 0);
  bool keyword = !arg.isVariable && arg.text.empty() && arg.number == 1;
  bool lock = TruthWord(TextArg(arg)) == 1 || keyword;
  Tunings().videoLock.store(lock ? 1 : 0);
  scene_hooks::SuspendFrames(lock ? 0 : 1);
  return 0;
}

}  // namespace orv::builtins
