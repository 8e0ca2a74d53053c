/*
 * Builds sound by summing into a mono buffer of doubles, one element per sample at kRate. AddTone
 * mixes sine partials into a track that must already have its full length, while Noise and Biquad
 * work one sample at a time for callers that add filtered noise themselves. Levels may pass 1.0
 * during mixing, because Master rescales the finished sum. ToPcm16 comes last and clips whatever
 * is still out of range.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>

namespace synth {

std::size_t Samples(double seconds) {
  return static_cast<std::size_t>(std::lround(std::max(0.0, seconds) * kRate));
}

Track Silence(double seconds) { return Track(Samples(seconds), 0.0); }

void AddTone(Track& out, double start, double length, const Curve& pitch, const Curve& level,
             const std::vector<Partial>& partials) {
  const std::size_t first = Samples(start);
  const std::size_t count = Samples(length);
  // A tone that starts past the end adds nothing, and one that runs over it is cut, so the track
  // never grows.
  if (first >= out.size()) return;
  const std::size_t last = std::min(out.size(), first + count);

  // One running phase per partial: integrating the frequency keeps a glide smooth, where
  // sin(2 pi f(t) t) would chirp and jump.
  std::vector<double> phase(partials.size(), 0.0);
  for (std::size_t i = first; i < last; ++i) {
    const double t = static_cast<double>(i - first) / kRate;
    const double f0 = pitch(t);
    // The extra fade, 5 ms or half of a shorter tone, brings the tone to silence even when its
    // level curve does not.
    const double env = level(t) * FadeOut(t, length, std::min(0.005, length / 2));
    double sum = 0.0;
    for (std::size_t p = 0; p < partials.size(); ++p) {
      const Partial& partial = partials[p];
      const double f = f0 * partial.ratio;
      // A partial at 18 kHz or above is muted, yet its phase still advances, so a falling glide
      // brings it back in step.
      if (f < 18000.0) {
        double g = partial.gain;
        if (partial.decay > 0.0) g *= std::exp(-t / partial.decay);
        sum += g * std::sin(phase[p]);
      }
      phase[p] += 2.0 * kPi * f / kRate;
      if (phase[p] > 2.0 * kPi) phase[p] -= 2.0 * kPi;
    }
    out[i] += env * sum;
  }
}

double Noise::Next() {
  // xorshift32: tiny, fast and the same everywhere.
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  // Maps the 32-bit state to -1.0 up to just under 1.0. A zero state would stay zero and return
  // -1.0 forever.
  return static_cast<double>(state_) / 2147483648.0 - 1.0;
}

// Leaves the remembered samples alone, so a filter can be retuned before each sample without
// restarting its signal.
void Biquad::Set(double b0, double b1, double b2, double a0, double a1, double a2) {
  b0_ = b0 / a0;
  b1_ = b1 / a0;
  b2_ = b2 / a0;
  a1_ = a1 / a0;
  a2_ = a2 / a0;
}

void Biquad::LowPass(double hz, double q) {
  const double w = 2.0 * kPi * hz / kRate;
  const double alpha = std::sin(w) / (2.0 * q);
  const double c = std::cos(w);
  Set((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::HighPass(double hz, double q) {
  const double w = 2.0 * kPi * hz / kRate;
  const double alpha = std::sin(w) / (2.0 * q);
  const double c = std::cos(w);
  Set((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::BandPass(double hz, double q) {
  const double w = 2.0 * kPi * hz / kRate;
  const double alpha = std::sin(w) / (2.0 * q);
  const double c = std::cos(w);
  Set(alpha, 0.0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}

// Each result depends on the two previous inputs and outputs, so every signal needs its own
// Biquad, fed in order.
double Biquad::Process(double x) {
  const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
  x2_ = x1_;
  x1_ = x;
  y2_ = y1_;
  y1_ = y;
  return y;
}

double FadeIn(double t, double seconds) {
  if (t <= 0.0) return 0.0;
  // Also catches a zero-length fade before the division below.
  if (t >= seconds) return 1.0;
  return 0.5 - 0.5 * std::cos(kPi * t / seconds);
}

double FadeOut(double t, double end, double seconds) {
  if (t >= end) return 0.0;
  if (t <= end - seconds) return 1.0;
  return 0.5 - 0.5 * std::cos(kPi * (end - t) / seconds);
}

double Strike(double t, double attack, double decay) {
  if (t <= 0.0) return 0.0;
  // The tail holds at 1 until the attack ends. With attack 0.002 and decay 0.09, it reaches about
  // 0.37 at 0.092 s.
  const double tail = std::exp(-std::max(0.0, t - attack) / decay);
  return FadeIn(t, attack) * tail;
}

void Master(Track& track, double fade_in, double fade_out, double peak_dbfs) {
  if (track.empty()) return;

  // A one-pole high-pass at about 15 Hz: the thuds are lopsided, and a DC offset would leave the
  // cue starting or ending on a step.
  const double pole = std::exp(-2.0 * kPi * 15.0 / kRate);
  double previous_in = 0.0;
  double previous_out = 0.0;
  for (double& x : track) {
    const double y = x - previous_in + pole * previous_out;
    previous_in = x;
    previous_out = y;
    x = y;
  }

  // Both ends go to exactly zero. The last sample sits at the end of the fade-out.
  const double end = static_cast<double>(track.size() - 1) / kRate;
  for (std::size_t i = 0; i < track.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    track[i] *= FadeIn(t, fade_in) * FadeOut(t, end, fade_out);
  }

  // Measured after filtering and fading, since both change the peak.
  double peak = 0.0;
  for (double x : track) peak = std::max(peak, std::abs(x));
  // A silent track has no peak to divide by.
  if (peak <= 0.0) return;
  const double scale = std::pow(10.0, peak_dbfs / 20.0) / peak;
  for (double& x : track) x *= scale;
}

std::vector<std::int16_t> ToPcm16(const Track& track) {
  std::vector<std::int16_t> pcm;
  pcm.reserve(track.size());
  for (double x : track) {
    // Clamping keeps the cast from overflowing; a peak of -6 dBFS, about 0.501, becomes 16422.
    const long v = std::lround(std::clamp(x, -1.0, 1.0) * 32767.0);
    pcm.push_back(static_cast<std::int16_t>(v));
  }
  return pcm;
}

}  // namespace synth
