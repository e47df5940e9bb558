/*
 * Keeps the one set of tunings that threads share and puts it back to its defaults, which come
 * from the member initializers of a fresh EngineTunings. Each field is loaded and stored by
 * itself, so a thread reading during a reset can see old and new values side by side.
 */
#include "core/tunings.h"

#include <unistd.h>

namespace orv {

EngineTunings& Tunings() {
  static EngineTunings* tunings = new EngineTunings;  // outlives every engine thread
  return *tunings;
}

void ResetTunings() {
  EngineTunings& t = Tunings();
  EngineTunings defaults;
  // Copy field by field through the atomics.
#define ORV_RESET(field) t.field.store(defaults.field.load())
  // A field missing from this list keeps its old value on a reset; workerCount is left out because
  // it is computed below.
  ORV_RESET(interruptPlaySpeed); ORV_RESET(savingEnabled); ORV_RESET(textWindowHidden);
  ORV_RESET(autoWaitPerCharacter); ORV_RESET(saveThumbnailWidth); ORV_RESET(saveThumbnailHeight);
  ORV_RESET(textSpeedFactor); ORV_RESET(waitKeyDelay); ORV_RESET(textWaitKey);
  ORV_RESET(movieAudioVolume); ORV_RESET(readTextColor); ORV_RESET(readTextOutlineColor);
  ORV_RESET(textIconX); ORV_RESET(textIconY); ORV_RESET(skipLock); ORV_RESET(keepSkip);
  ORV_RESET(skipAbsolute); ORV_RESET(skipExpress); ORV_RESET(skipExpressMinTime);
  ORV_RESET(breakPlayMovie); ORV_RESET(autoTextBreakVoice); ORV_RESET(clickBreakVoice);
  ORV_RESET(lowThreadPriority); ORV_RESET(textEraseLock); ORV_RESET(saveLock); ORV_RESET(loadLock);
  ORV_RESET(windowFullLock); ORV_RESET(fullScreenAspectMode); ORV_RESET(presenterMode);
  ORV_RESET(textIconDisable); ORV_RESET(ignoreVoiceSyncText); ORV_RESET(ignoreTextSpeed);
  ORV_RESET(expressSkipAnimationFrameRate); ORV_RESET(syncVoiceAndText);
  ORV_RESET(readTextColorChange); ORV_RESET(autoIgnoreKeyCancel);
  ORV_RESET(autoModeLock); ORV_RESET(saveLastSelect); ORV_RESET(showCursor); ORV_RESET(textInterval);
  ORV_RESET(textMarginColumn); ORV_RESET(textMarginRow); ORV_RESET(backlogVoiceIconShiftY);
  ORV_RESET(videoLock); ORV_RESET(aspectFixed);
#undef ORV_RESET
  long processors = sysconf(_SC_NPROCESSORS_ONLN);
  // Eight processors give 2 and one gives 1, as does sysconf's -1 on failure.
  t.workerCount.store(processors >= 2 ? 2 : 1);
}

}  // namespace orv
