#include "platform/audio_output.h"

#include <SDL.h>

#include <mutex>

namespace orv {
namespace {

std::mutex gOutputMutex;
SDL_AudioDeviceID gDevice = 0;
AudioPullRoutine gPull = nullptr;
void* gUser = nullptr;

void Callback(void*, Uint8* stream, int length) {
  // gPull and gUser are written only while the device is closed or paused.
  gPull(gUser, reinterpret_cast<int16_t*>(stream), length / (2 * kAudioOutputChannels));
}

}  // namespace

bool OpenAudioOutput(AudioPullRoutine pull, void* user) {
  std::lock_guard<std::mutex> guard(gOutputMutex);
  if (gDevice) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  gPull = pull;
  gUser = user;
  SDL_AudioSpec want{};
  want.freq = kAudioOutputRate;
  want.format = AUDIO_S16SYS;
  want.channels = kAudioOutputChannels;
  want.samples = 1024;
  want.callback = Callback;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts from this format to the device's.
  gDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!gDevice) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_PauseAudioDevice(gDevice, 0);
  return true;
}

void CloseAudioOutput() {
  std::lock_guard<std::mutex> guard(gOutputMutex);
  if (!gDevice) return;
  SDL_CloseAudioDevice(gDevice);  // waits for a callback in progress
  gDevice = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioOutputIsOpen() {
  std::lock_guard<std::mutex> guard(gOutputMutex);
  return gDevice != 0;
}

}  // namespace orv
