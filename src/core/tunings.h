// The engine's tunings: values behind system variables and settings that many
// threads read. StartEngine puts them to their defaults.
#pragma once

#include <atomic>
#include <cstdint>

namespace orv {

struct EngineTunings {
  std::atomic<int32_t> interruptPlaySpeed{3};  // stored only
  std::atomic<int32_t> savingEnabled{1};
  std::atomic<int32_t> textWindowHidden{0};
  std::atomic<int32_t> autoWaitPerCharacter{100};  // ms
  std::atomic<int32_t> saveThumbnailWidth{100};
  std::atomic<int32_t> saveThumbnailHeight{75};
  std::atomic<float> textSpeedFactor{0.5f};
  std::atomic<int32_t> waitKeyDelay{1500};  // ms, passed by WaitKey to SleepScaled
  std::atomic<int32_t> textWaitKey{1};
  std::atomic<int32_t> movieAudioVolume{1000};
  std::atomic<int32_t> readTextColor{0x41B3FF};
  std::atomic<int32_t> readTextOutlineColor{0x222222};
  std::atomic<int32_t> textIconX{-32768};  // -32768: placed automatically
  std::atomic<int32_t> textIconY{-32768};
  std::atomic<int32_t> workerCount{1};  // processor count, at most 2
  // Behind system variables, all 0 by default.
  std::atomic<int32_t> skipLock{0};
  std::atomic<int32_t> keepSkip{0};
  std::atomic<int32_t> skipAbsolute{0};
  std::atomic<int32_t> skipExpress{0};
  std::atomic<int32_t> skipExpressMinTime{0};
  std::atomic<int32_t> breakPlayMovie{0};
  std::atomic<int32_t> autoTextBreakVoice{0};
  std::atomic<int32_t> clickBreakVoice{0};
  std::atomic<int32_t> lowThreadPriority{0};
  std::atomic<int32_t> textEraseLock{0};
  std::atomic<int32_t> saveLock{0};
  std::atomic<int32_t> loadLock{0};
  std::atomic<int32_t> windowFullLock{0};
  std::atomic<int32_t> fullScreenAspectMode{0};
  std::atomic<int32_t> presenterMode{0};
  std::atomic<int32_t> textIconDisable{0};
  std::atomic<int32_t> ignoreVoiceSyncText{0};
  std::atomic<int32_t> ignoreTextSpeed{0};
  std::atomic<int32_t> expressSkipAnimationFrameRate{0};
  std::atomic<int32_t> syncVoiceAndText{0};
  std::atomic<int32_t> readTextColorChange{0};
  std::atomic<int32_t> autoIgnoreKeyCancel{0};
  std::atomic<int32_t> autoModeLock{0};
  std::atomic<int32_t> saveLastSelect{0};  // stored only
  std::atomic<int32_t> showCursor{0};
  std::atomic<int32_t> textInterval{0};
  std::atomic<int32_t> textMarginColumn{0};
  std::atomic<int32_t> textMarginRow{0};
  std::atomic<int32_t> backlogVoiceIconShiftY{0};
  std::atomic<int32_t> videoLock{0};
  std::atomic<int32_t> aspectFixed{0};  // "$SYSTEM_video_aspect_fixed" as applied  // LockVideo: frames frozen by the script
};

EngineTunings& Tunings();
// Puts every tuning to its default; workerCount from the processor count.
void ResetTunings();

}  // namespace orv
