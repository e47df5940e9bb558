// The sound commands. Like the set commands they hold the command lock for
// their whole run (busy: the statement is retried), build no command text,
// read the name as a string and the rest as plain text.
#include "script/commands_sound.h"

#include <string>

#include "core/text_helpers.h"
#include "media/sound_effects.h"
#include "scene/sound_cores.h"
#include "script/set_command_args.h"

namespace orv {
namespace {

using RampedCore = int (*)(std::string_view, int32_t, int32_t, std::string_view, std::string_view);

// name, ramp duration (an integer, else nothing happens), value, tempo.
template <RampedCore core>
size_t RampedCommand(CommandCall& call) {
  return RunSetCommand(call, [](SetArgs& args, const std::string& path) {
    const std::string duration = args.Next();
    const std::string value = args.Next();
    const std::string tempo = args.Next();
    if (!IsIntegerText(duration)) return;
    core(path, args.owner(), TextToInt32(duration), value, tempo);
  });
}

}  // namespace

size_t SetVolumeCommand(CommandCall& call) { return RampedCommand<SetSoundVolume>(call); }
size_t SetPanCommand(CommandCall& call) { return RampedCommand<SetSoundPan>(call); }
size_t SetFrequencyCommand(CommandCall& call) { return RampedCommand<SetSoundFrequency>(call); }

size_t SetLoopCommand(CommandCall& call) {
  return RunSetCommand(call, [](SetArgs& args, const std::string& path) {
    SetSoundLoop(path, args.owner(), args.Next());
  });
}

size_t SetLoopPointCommand(CommandCall& call) {
  return RunSetCommand(call, [](SetArgs& args, const std::string& path) {
    const std::string start = args.Next();
    const std::string end = args.Next();
    if (!IsIntegerText(start) || !IsIntegerText(end)) return;
    SetSoundLoopPoint(path, args.owner(), TextToInt32(start), TextToInt32(end));
  });
}

// SoundEffect(name, effect, numbers...): "Chorus" reads wet/dry, depth,
// feedback and delay; "Echo" wet/dry, feedback, left and right delay; any
// other name (a reverb) reads none. Missing numbers are 0.
size_t SoundEffectCommand(CommandCall& call) {
  return RunSetCommand(call, [](SetArgs& args, const std::string& path) {
    SoundEffectParams params;
    params.SetName(args.Next(ArgQuoted));
    const std::string_view effect = params.Name();
    auto number = [&args] { return TextToInt32(args.Next()); };
    if (effect == "Chorus") {
      params.wetDryMix = number();
      params.depth = number();
      params.feedback = number();
      params.delay = number();
    } else if (effect == "Echo") {
      params.wetDryMix = number();
      params.feedback = number();
      params.leftDelay = number();
      params.rightDelay = number();
    }
    SetSoundEffect(path, args.owner(), params);
  });
}

size_t SetStreamCommand(CommandCall& call) {
  return RunSetCommand(call, [](SetArgs& args, const std::string& path) {
    SetNodesStream(path, args.owner(), TextToInt32(args.Next()));
  });
}

}  // namespace orv
