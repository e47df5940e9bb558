/*
 * Adds echo, chorus or reverberation to interleaved stereo frames in place, one frame at a time.
 * Checked parameters or a preset become frame counts, gains and filter poles, either when they are
 * set or at the start of Process, which then walks circular delay lines. Both reverbs send their
 * late sound through the shared tank, which has to be configured before it runs; their
 * constructors do so. Reset empties the histories and keeps the parameters. No lock is taken here,
 * so a change of parameters must not overlap a Process call on the same object.
 */
#include "media/effect_dsp.h"

#include <algorithm>
#include <cmath>

namespace orv {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = kMixRate;
constexpr double kFramesPerMs = kRate / 1000.0;

// NaN fails both comparisons, so a parameter that is not a number is refused too.
bool InRange(double v, double lo, double hi) { return v >= lo && v <= hi; }

// Gain of hundredths of a decibel.
double MilliBelGain(int32_t mB) { return std::pow(10.0, mB / 2000.0); }
double DecibelGain(double dB) { return std::pow(10.0, dB / 20.0); }

// Rounds to the nearest frame and gives at least 1: a delay of 0 would address the slot at the
// write position itself, which in the echo still holds the oldest sample.
uint32_t DelayFrames(double ms) { return std::max<uint32_t>(1, static_cast<uint32_t>(std::lrint(ms * kFramesPerMs))); }

// The wet part of a reverb against its dry input: four combs summed stay near
// the input's level.
constexpr double kTankOutputScale = 0.25;

}  // namespace

// ---- Echo ----------------------------------------------------------------

EchoEffect::EchoEffect() {
  // One slot more than the longest delay, so that 2000 ms back stays distinct from the slot being
  // written.
  for (auto& line : lines_) line.assign(DelayFrames(2000) + 1, 0.0);
  SetParams(params_);
}

bool EchoEffect::SetParams(const Params& p) {
  if (!InRange(p.wetDry, 0, 100) || !InRange(p.feedback, 0, 100) || !InRange(p.leftDelayMs, 1, 2000) ||
      !InRange(p.rightDelayMs, 1, 2000))
    return false;
  params_ = p;
  delay_[0] = DelayFrames(p.leftDelayMs);
  delay_[1] = DelayFrames(p.rightDelayMs);
  return true;
}

void EchoEffect::Reset() {
  for (auto& line : lines_) std::fill(line.begin(), line.end(), 0.0);
  write_ = 0;
}

void EchoEffect::Process(double* frames, uint32_t count) {
  const uint32_t size = static_cast<uint32_t>(lines_[0].size());
  const double wet = params_.wetDry / 100.0, dry = 1.0 - wet, feedback = params_.feedback / 100.0;
  for (uint32_t i = 0; i < count; ++i) {
    for (int c = 0; c < 2; ++c) {
      std::vector<double>& line = lines_[c];
      double x = frames[2 * i + c];
      // size is added first because the indexes are unsigned: with write_ 3, a delay of 10 and a
      // size of 100 the slot is 93.
      double echo = line[(write_ + size - delay_[c]) % size];
      // The line takes the input plus the scaled echo, not the mixed output, so wetDry does not
      // change how fast the repeats die away.
      line[write_] = x + feedback * echo;
      frames[2 * i + c] = x * dry + echo * wet;
    }
    write_ = write_ + 1 == size ? 0 : write_ + 1;
  }
}

// ---- Chorus --------------------------------------------------------------

namespace {
// The longest delay: 20 ms swung by 100 percent, plus the interpolation's frame.
const uint32_t kChorusLine = DelayFrames(40) + 4;
}  // namespace

ChorusEffect::ChorusEffect() {
  for (auto& line : lines_) line.assign(kChorusLine, 0.0);
  SetParams(params_);
}

bool ChorusEffect::SetParams(const Params& p) {
  if (!InRange(p.wetDry, 0, 100) || !InRange(p.depth, 0, 100) || !InRange(p.feedback, -99, 99) ||
      !InRange(p.frequencyHz, 0, 10) || !InRange(p.delayMs, 0, 20))
    return false;
  params_ = p;
  return true;
}

void ChorusEffect::Reset() {
  for (auto& line : lines_) std::fill(line.begin(), line.end(), 0.0);
  write_ = 0;
  phase_ = 0;
}

void ChorusEffect::Process(double* frames, uint32_t count) {
  const uint32_t size = kChorusLine;
  const double wet = params_.wetDry / 100.0, dry = 1.0 - wet, feedback = params_.feedback / 100.0;
  const double centre = params_.delayMs * kFramesPerMs;
  // With the default 16 ms and a depth of 10 the delay moves between 14.4 and 17.6 ms.
  const double swing = centre * params_.depth / 100.0;
  const double phaseStep = 2.0 * kPi * params_.frequencyHz / kRate;
  for (uint32_t i = 0; i < count; ++i) {
    const double lfo[2] = {std::sin(phase_), std::sin(phase_ + kPi / 2.0)};
    for (int c = 0; c < 2; ++c) {
      std::vector<double>& line = lines_[c];
      // At least one frame back, so that the feedback reads only the past.
      double delay = std::clamp(centre + swing * lfo[c], 1.0, double(size - 2));
      // The delay falls between two stored frames: 10.25 takes three quarters of the frame 10 back
      // and one quarter of the frame 11 back. The clamp to size - 2 keeps that further frame
      // inside the line.
      uint32_t whole = static_cast<uint32_t>(delay);
      double part = delay - whole;
      double a = line[(write_ + size - whole) % size];
      double b = line[(write_ + size - whole - 1) % size];
      double delayed = a + (b - a) * part;
      double x = frames[2 * i + c];
      line[write_] = x + feedback * delayed;
      frames[2 * i + c] = x * dry + delayed * wet;
    }
    write_ = write_ + 1 == size ? 0 : write_ + 1;
    phase_ += phaseStep;
    // One subtraction is enough, since the step at 10 Hz or less is a small part of a turn.
    if (phase_ >= 2.0 * kPi) phase_ -= 2.0 * kPi;
  }
}

// ---- Reverb tank ---------------------------------------------------------

namespace {
constexpr uint32_t kCombFrames[4] = {1117, 1229, 1327, 1433};
constexpr uint32_t kAllpassFrames[2] = {347, 113};
constexpr uint32_t kRightSpread = 23;  // the right side's lines are longer: the sides decorrelate
constexpr double kMaxDamping = 0.5;
}  // namespace

// Sizes the lines and derives the gains. Assigning also zeroes the lines, so a call cuts off a
// tail that is still sounding.
void ReverbTank::Configure(double decayMs, double hfRatio, double diffusion, double delayScale) {
  const double decayFrames = std::max(decayMs, 1.0) * kFramesPerMs;
  for (int side = 0; side < 2; ++side) {
    for (int k = 0; k < 4; ++k) {
      Comb& comb = combs_[side][k];
      // The gain below uses this rounded length, so combs of different lengths decay together. At
      // a delayScale of 0.5 the right side's first comb has (1117 + 23) * 0.5 = 570 frames.
      uint32_t frames = static_cast<uint32_t>(std::lrint((kCombFrames[k] + side * kRightSpread) * delayScale));
      frames = std::max<uint32_t>(frames, 1);
      comb.line.assign(frames, 0.0);
      comb.pos = 0;
      comb.store = 0;
      // -60 dB over the decay time: gain^(decay / frames) = 10^-3.
      comb.gain = std::pow(10.0, -3.0 * frames / decayFrames);
    }
    for (int k = 0; k < 2; ++k) {
      Allpass& ap = allpasses_[side][k];
      // delayScale does not reach the allpasses. The right side's are 11 frames longer (23 / 2 in
      // integers): 358 and 124.
      ap.line.assign(kAllpassFrames[k] + side * (kRightSpread / 2), 0.0);
      ap.pos = 0;
    }
  }
  // An hfRatio of 0.5 gives 0.25; from 1 upwards the result is 0 and highs last as long as lows.
  damping_ = std::clamp(kMaxDamping * (1.0 - hfRatio), 0.0, kMaxDamping);
  // At most 0.7, which keeps the allpass feedback below 1 and so stable.
  diffusion_ = 0.7 * std::clamp(diffusion, 0.0, 1.0);
}

void ReverbTank::Clear() {
  for (auto& side : combs_)
    for (Comb& comb : side) {
      std::fill(comb.line.begin(), comb.line.end(), 0.0);
      comb.pos = 0;
      comb.store = 0;
    }
  for (auto& side : allpasses_)
    for (Allpass& ap : side) {
      std::fill(ap.line.begin(), ap.line.end(), 0.0);
      ap.pos = 0;
    }
}

// Configure must have sized the lines before: the positions index them unchecked.
void ReverbTank::Run(const double in[2], double out[2]) {
  for (int side = 0; side < 2; ++side) {
    double sum = 0;
    for (Comb& comb : combs_[side]) {
      // This sample goes to the sum as it left the line, before damping and gain, so the tank's
      // output holds no undelayed input.
      double y = comb.line[comb.pos];
      // A one-pole low-pass in the loop (unity at 0 Hz) shortens the highs.
      comb.store = y * (1.0 - damping_) + comb.store * damping_;
      comb.line[comb.pos] = in[side] + comb.store * comb.gain;
      if (++comb.pos == comb.line.size()) comb.pos = 0;
      sum += y;
    }
    double x = sum * kTankOutputScale;
    for (Allpass& ap : allpasses_[side]) {
      double delayed = ap.line[ap.pos];
      // The line stores w and the output subtracts a share of it; together they smear echoes in
      // time but leave the level of each frequency unchanged.
      double w = x + diffusion_ * delayed;
      ap.line[ap.pos] = w;
      if (++ap.pos == ap.line.size()) ap.pos = 0;
      x = delayed - diffusion_ * w;
    }
    out[side] = x;
  }
}

// ---- Waves reverb --------------------------------------------------------

WavesReverbEffect::WavesReverbEffect() {
  params_ = Params{};
  SetParams(params_);
}

bool WavesReverbEffect::SetParams(const Params& p) {
  if (!InRange(p.inGainDb, -96, 0) || !InRange(p.reverbMixDb, -96, 0) || !InRange(p.reverbTimeMs, 0.001, 3000) ||
      !InRange(p.hfRatio, 0.001, 0.999))
    return false;
  params_ = p;
  // Configure empties the tank, so even a change of gain alone ends the running tail.
  tank_.Configure(p.reverbTimeMs, p.hfRatio, 1.0, 1.0);
  return true;
}

void WavesReverbEffect::Reset() { tank_.Clear(); }

void WavesReverbEffect::Process(double* frames, uint32_t count) {
  const double in = DecibelGain(params_.inGainDb), mix = DecibelGain(params_.reverbMixDb);
  for (uint32_t i = 0; i < count; ++i) {
    // The input gain scales both the dry sound and what feeds the tank; reverbMixDb touches the
    // tail alone.
    double x[2] = {frames[2 * i] * in, frames[2 * i + 1] * in};
    double wet[2];
    tank_.Run(x, wet);
    frames[2 * i] = x[0] + wet[0] * mix;
    frames[2 * i + 1] = x[1] + wet[1] * mix;
  }
}

// ---- I3DL2 reverb --------------------------------------------------------

namespace {
// Early reflections: four taps per side after the reflections delay.
constexpr double kTapMs[2][4] = {{0.0, 4.3, 8.9, 13.1}, {0.0, 5.1, 9.7, 14.3}};
constexpr double kTapGain[4] = {0.5, 0.375, 0.275, 0.2};
// Reflections delay (at most 0.3 s) plus reverb delay (at most 0.1 s) or the last tap.
const uint32_t kPredelayLine = DelayFrames(400) + 2;

// The pole of a one-pole low-pass whose gain at hz is gain (at most 1).
double LowPassPole(double gain, double hz) {
  // Full gain needs no filter, and returning here keeps the divisor a from being 0.
  if (gain >= 1.0) return 0.0;
  const double g2 = gain * gain;
  const double c = std::cos(2.0 * kPi * std::clamp(hz, 1.0, kRate / 2.0) / kRate);
  const double b = 1.0 - g2 * c;
  const double a = 1.0 - g2;
  // Setting the filter's squared response (1 - p)^2 / (1 + p^2 - 2pc) equal to g2 gives a*p^2 -
  // 2b*p + a = 0. The two roots multiply to 1, and the smaller is the stable pole. For a gain of
  // 0.5 at a quarter of the rate, c is 0, b is 1, a is 0.75 and the pole is about 0.45.
  return (b - std::sqrt(std::max(b * b - a * a, 0.0))) / a;
}
}  // namespace

I3dl2ReverbEffect::I3dl2ReverbEffect() {
  for (auto& line : predelay_) line.assign(kPredelayLine, 0.0);
  params_ = kI3dl2Presets[0];
  Configure();
}

bool I3dl2ReverbEffect::SetQuality(int32_t quality) {
  if (quality < 0 || quality > 3) return false;
  quality_ = quality;
  return true;
}

bool I3dl2ReverbEffect::SetPreset(int index) {
  if (index < 0 || index >= kI3dl2PresetCount) return false;
  params_ = kI3dl2Presets[index];
  // This ends in Reset, so a new preset starts from empty lines; a refused index leaves the sound
  // running as it was.
  Configure();
  return true;
}

void I3dl2ReverbEffect::Configure() {
  const I3dl2Params& p = params_;
  const double room = MilliBelGain(p.room);
  // Levels add by multiplying gains: a room of -1000 and reflections of -1000 give 0.1.
  reflectionsGain_ = room * MilliBelGain(p.reflections);
  lateGain_ = room * MilliBelGain(p.reverb);
  inputPole_ = LowPassPole(MilliBelGain(p.roomHf), p.hfReference);
  for (int side = 0; side < 2; ++side)
    for (int k = 0; k < 4; ++k) tapDelay_[side][k] = DelayFrames(p.reflectionsDelay * 1000.0 + kTapMs[side][k]);
  // Counted from the input, not from the reflections: 0.01 s and 0.02 s give 30 ms.
  lateDelay_ = DelayFrames((p.reflectionsDelay + p.reverbDelay) * 1000.0);
  // Denser rooms pack their echoes closer.
  tank_.Configure(p.decayTime * 1000.0, p.decayHfRatio, p.diffusion / 100.0, 0.5 + 0.5 * p.density / 100.0);
  Reset();
}

void I3dl2ReverbEffect::Reset() {
  tank_.Clear();
  for (auto& line : predelay_) std::fill(line.begin(), line.end(), 0.0);
  inputState_ = {};
  write_ = 0;
}

void I3dl2ReverbEffect::Process(double* frames, uint32_t count) {
  const uint32_t size = kPredelayLine;
  for (uint32_t i = 0; i < count; ++i) {
    double late[2];
    double reflections[2];
    for (int side = 0; side < 2; ++side) {
      double& state = inputState_[side];
      state = frames[2 * i + side] * (1.0 - inputPole_) + state * inputPole_;
      std::vector<double>& line = predelay_[side];
      // Reflections and late sound both come from this darkened copy, while the dry sound in
      // frames stays unfiltered.
      line[write_] = state;
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += line[(write_ + size - tapDelay_[side][k]) % size] * kTapGain[k];
      reflections[side] = sum * reflectionsGain_;
      late[side] = line[(write_ + size - lateDelay_) % size];
    }
    double tail[2];
    // The tank takes both sides of a frame at once, so the loop above has to fill late first.
    tank_.Run(late, tail);
    for (int side = 0; side < 2; ++side)
      frames[2 * i + side] += reflections[side] + tail[side] * lateGain_;
    write_ = write_ + 1 == size ? 0 : write_ + 1;
  }
}

}  // namespace orv
