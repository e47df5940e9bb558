#include "script/commands_movie.h"

#include <string>

#include "core/cursor_state.h"
#include "core/engine_state.h"
#include "media/movie_texture.h"
#include "media/window_movie.h"
#include "platform/message.h"
#include "scene/creation_cores.h"
#include "scene/movie_node.h"
#include "script/builtin_arguments.h"
#include "script/create_command.h"
#include "script/engine_modes.h"
#include "script/scene_hooks.h"

namespace orv {

namespace {

constexpr int32_t kFullVolume = 1000;

}  // namespace

// CreateMovie(name, priority, x, y, loop, alpha mask, file, volume): each flag
// is 1 for "TRUE", 0 for "FALSE" and -1 for any other word (which the movie
// takes as off); a missing volume is 1000. The movie opens after the path is
// built; without a movie no node is made.
size_t CreateMovieCommand(CommandCall& call) {
  CreateCommand c(call);
  if (!c.Begin("CreateMovie")) return c.Result();
  Argument name = c.Next(ArgQuoted);
  const int32_t priority = ArgumentToInt(c.Next(ArgPlain));
  Argument x = c.Next(ArgPlain), y = c.Next(ArgPlain);
  const int32_t loop = builtin_args::TruthWord(c.Next(ArgPlain).view());
  const int32_t alphaMask = builtin_args::TruthWord(c.Next(ArgPlain).view());
  Argument file = c.Next(ArgQuoted);
  Argument volumeArg = c.Last(ArgPlain);
  const int32_t volume = volumeArg.empty() ? kFullVolume : ArgumentToInt(volumeArg);
  if (!c.BuildPath(name)) return c.Result();
  std::shared_ptr<MovieTexture> movie = OpenMovieTexture(file.view(), loop, alphaMask, volume);
  if (!movie) return c.Result();
  c.SuspendFramesInBareBlock();
  CreateMovieNode(c.ownerKey(), c.scope(), c.path(), c.text(), priority, x.view(), y.view(), std::move(movie));
  return c.Result();
}

// MoviePlay(file, skippable): plays the file over the whole window and waits
// for its end. It takes no command lock: the movie's input handler must stay
// free to ask its questions. The scene's frames are held for the whole movie
// so that nothing draws over it, and put back as they were.
size_t MoviePlayCommand(CommandCall& call) {
  ArgumentList list;
  size_t end = call.cursor;
  if (!ExtractArgumentList(call.text, end, list)) return ConsumeFailedStatement(call);
  const std::string file(NextArgument(list, call.block, nullptr, 0, ArgQuoted).view());
  const std::string skippable(NextArgument(list, call.block, nullptr, 0, ArgPlain).view());

  const bool wasSkipping = Engine().skipFlag.load() != 0;
  if (CanOpenSystemMenu()) SetSkipMode(0);
  const bool framesRan = scene_hooks::FramesRunning();
  if (framesRan) scene_hooks::SuspendFrames(0);
  const int result = PlayMovieInWindow(file, IsTrueWord(skippable) ? 1 : 0);
  if (result != 0) scene_hooks::MarkScreenDirty();  // the movie covered the picture
  if (framesRan) scene_hooks::SuspendFrames(1);
  if (result == 0) return CursorPastStatement(call, end);

  scene_hooks::ResumeSceneMedia(0);
  if (wasSkipping) SetSkipMode(1);
  // The hover state and the cursor follow the mouse again.
  int x = 0, y = 0;
  GetGameCursorPos(x, y);
  PostGameMessage(WM_MOUSEMOVE, 0, MakePointParam(x + 1, y + 1));
  return CursorPastStatement(call, end);
}

}  // namespace orv
