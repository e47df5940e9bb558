// The effects themselves: deterministic processing of a buffer's stereo frames
// at the output rate. Each keeps the parameter ranges of the effect interface
// that scripts were written for: SetParams refuses a value outside its range
// and then leaves the parameters as they were.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "media/sound_mixer.h"

namespace orv {

// Echo: each side repeats after its own delay, every repeat feedback percent of
// the one before; wetDry percent of the output is the echo.
class EchoEffect : public BufferEffect {
 public:
  struct Params {
    double wetDry = 50, feedback = 50, leftDelayMs = 500, rightDelayMs = 500;
  };
  EchoEffect();
  bool SetParams(const Params& p);  // 0..100, 0..100, 1..2000, 1..2000
  const Params& params() const { return params_; }
  void Process(double* frames, uint32_t count) override;
  void Reset() override;

 private:
  Params params_;
  std::array<std::vector<double>, 2> lines_;
  std::array<uint32_t, 2> delay_{};
  uint32_t write_ = 0;
};

// Chorus: a copy delayed by delayMs, swung by depth percent of that delay by a
// sine at frequency Hz (the right side 90 degrees ahead), fed back by feedback
// percent; wetDry percent of the output is the delayed copy.
class ChorusEffect : public BufferEffect {
 public:
  struct Params {
    double wetDry = 50, depth = 10, feedback = 25, frequencyHz = 1.1, delayMs = 16;
  };
  ChorusEffect();
  bool SetParams(const Params& p);  // 0..100, 0..100, -99..99, 0..10, 0..20
  const Params& params() const { return params_; }
  void Process(double* frames, uint32_t count) override;
  void Reset() override;

 private:
  Params params_;
  std::array<std::vector<double>, 2> lines_;
  uint32_t write_ = 0;
  double phase_ = 0;  // radians of the left side's swing
};

// The late reverberation both reverbs share: per side four damped feedback
// combs in parallel, then two allpasses. A comb loses 60 dB in decayMs at low
// frequencies; highs die faster as hfRatio falls below 1.
class ReverbTank {
 public:
  void Configure(double decayMs, double hfRatio, double diffusion, double delayScale);
  void Clear();
  // One frame in, one frame out (both sides).
  void Run(const double in[2], double out[2]);

 private:
  struct Comb {
    std::vector<double> line;
    uint32_t pos = 0;
    double gain = 0, store = 0;
  };
  struct Allpass {
    std::vector<double> line;
    uint32_t pos = 0;
  };
  std::array<std::array<Comb, 4>, 2> combs_;
  std::array<std::array<Allpass, 2>, 2> allpasses_;
  double damping_ = 0, diffusion_ = 0;
};

// The Waves-style reverb: the input at inGain dB plus its reverberation at
// reverbMix dB.
class WavesReverbEffect : public BufferEffect {
 public:
  struct Params {
    double inGainDb = 0, reverbMixDb = 0, reverbTimeMs = 1000, hfRatio = 0.001;
  };
  WavesReverbEffect();
  bool SetParams(const Params& p);  // -96..0, -96..0, 0.001..3000, 0.001..0.999
  void Process(double* frames, uint32_t count) override;
  void Reset() override;

 private:
  Params params_;
  ReverbTank tank_;
};

// One I3DL2 environment: levels in hundredths of a decibel, times in seconds.
struct I3dl2Params {
  int32_t room;
  int32_t roomHf;
  double roomRolloffFactor;
  double decayTime;
  double decayHfRatio;
  int32_t reflections;
  double reflectionsDelay;
  int32_t reverb;
  double reverbDelay;
  double diffusion;  // percent
  double density;    // percent
  double hfReference;  // Hz
};
constexpr int kI3dl2PresetCount = 30;
// The published environment presets, in the order of their indexes.
extern const I3dl2Params kI3dl2Presets[kI3dl2PresetCount];
extern const char* const kI3dl2PresetNames[kI3dl2PresetCount];

// The I3DL2 reverb: the dry sound, early reflections after reflectionsDelay
// and the late reverberation after a further reverbDelay, all below the room
// level, the input darkened by roomHf at hfReference.
class I3dl2ReverbEffect : public BufferEffect {
 public:
  I3dl2ReverbEffect();
  bool SetQuality(int32_t quality);  // 0..3
  bool SetPreset(int index);         // 0..29
  int32_t quality() const { return quality_; }
  void Process(double* frames, uint32_t count) override;
  void Reset() override;

 private:
  void Configure();
  I3dl2Params params_;
  int32_t quality_ = 2;
  ReverbTank tank_;
  std::array<std::vector<double>, 2> predelay_;
  uint32_t write_ = 0;
  double inputPole_ = 0;
  std::array<double, 2> inputState_{};
  std::array<std::array<uint32_t, 4>, 2> tapDelay_{};
  uint32_t lateDelay_ = 0;
  double reflectionsGain_ = 0, lateGain_ = 0;
};

}  // namespace orv
