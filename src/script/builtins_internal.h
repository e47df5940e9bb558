// The built-in functions of the evaluator, registered by RegisterBuiltinFunctions.
#pragma once

#include <string>
#include <vector>

#include "core/expression.h"

namespace orv::builtins {

// The i-th argument, or an empty value when there are fewer.
inline const ExprValue& Arg(const std::vector<ExprValue>& args, size_t i) {
  static const ExprValue none{};
  return i < args.size() ? args[i] : none;
}

#define ORV_BUILTIN(name) double name(ExprCursor& cursor, std::string& out)
// Texts, numbers and time.
ORV_BUILTIN(Random);
ORV_BUILTIN(Strlen);
ORV_BUILTIN(Strstr);
ORV_BUILTIN(String);
ORV_BUILTIN(Substr);
ORV_BUILTIN(ReadFile);
ORV_BUILTIN(ModuleFileName);
ORV_BUILTIN(Time);
ORV_BUILTIN(MilliTime);
ORV_BUILTIN(Integer);
ORV_BUILTIN(Platform);
// The scene, sound, backlog and screen.
ORV_BUILTIN(RemainTime);
ORV_BUILTIN(DurationTime);
ORV_BUILTIN(PassageTime);
ORV_BUILTIN(ImageHorizon);
ORV_BUILTIN(ImageVertical);
ORV_BUILTIN(ScrollbarValue);
ORV_BUILTIN(SoundAmplitude);
ORV_BUILTIN(EnableBacklog);
ORV_BUILTIN(BacklogRow);
ORV_BUILTIN(BacklogLine);
ORV_BUILTIN(EnableDirect3DHAL);
ORV_BUILTIN(WriteImage);
ORV_BUILTIN(LockVideo);
// Variables and read flags.
ORV_BUILTIN(Array);
ORV_BUILTIN(AssocArray);
ORV_BUILTIN(DeleteArray);
ORV_BUILTIN(Count);
ORV_BUILTIN(VariableValue);
ORV_BUILTIN(Conquest);
// Files, saves, the window and the engine state.
ORV_BUILTIN(Message);
ORV_BUILTIN(KickShortcut);
ORV_BUILTIN(AvailableFile);
ORV_BUILTIN(ExistSave);
ORV_BUILTIN(MountSavedata);
ORV_BUILTIN(IsInterrupt);
#undef ORV_BUILTIN

}  // namespace orv::builtins
