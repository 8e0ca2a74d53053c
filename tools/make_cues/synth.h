// Small building blocks for the cue recipes: a mono track of doubles, tones built from partials,
// deterministic noise, a biquad filter and the final mastering pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace synth {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

/// A mono signal at kRate, nominally within -1..1 before mastering.
using Track = std::vector<double>;

/// A value that changes over a note, given the seconds since the note began.
using Curve = std::function<double(double)>;

/// Number of samples in `seconds` (rounded to the nearest sample).
std::size_t Samples(double seconds);

/// A track of silence `seconds` long.
Track Silence(double seconds);

/// One partial of a tone: its frequency as a multiple of the fundamental, its level, and how fast
/// it dies away (time constant in seconds; 0 keeps it steady).
struct Partial {
  double ratio;
  double gain;
  double decay = 0.0;
};

/// Adds a tone to `out` from `start` for `length` seconds. `pitch` gives the fundamental in Hz and
/// `level` the overall envelope, both over the note's own time. Partials that would land above
/// 18 kHz are left out, so a glide never folds back as a whistle below Nyquist. The last 5 ms are
/// faded out whatever `level` says, so a note that is still ringing when it ends does not click.
void AddTone(Track& out, double start, double length, const Curve& pitch, const Curve& level,
             const std::vector<Partial>& partials);

/// White noise from a fixed seed: the same numbers on every run and every machine.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
  /// Next value, evenly spread over -1..1.
  double Next();

 private:
  std::uint32_t state_;
};

/// A second-order filter (the usual audio-cookbook shapes). The coefficients can be changed
/// between samples for a sweep; the filter's memory carries over.
class Biquad {
 public:
  void LowPass(double hz, double q);
  void HighPass(double hz, double q);
  void BandPass(double hz, double q);  // peak gain 1 at `hz`
  double Process(double x);

 private:
  void Set(double b0, double b1, double b2, double a0, double a1, double a2);
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

/// Rises from 0 to 1 over `seconds` along half a cosine: no corner, so no click.
double FadeIn(double t, double seconds);
/// Falls from 1 to 0 over the last `seconds` before `end`, along half a cosine.
double FadeOut(double t, double end, double seconds);
/// A strike that rises in `attack` seconds and then dies away with time constant `decay`.
double Strike(double t, double attack, double decay);

/// Gets a track ready to ship: removes any DC offset, fades both ends to exactly zero, and scales
/// it so that its loudest sample sits at `peak_dbfs`.
void Master(Track& track, double fade_in, double fade_out, double peak_dbfs);

/// Rounds a mastered track to 16-bit samples.
std::vector<std::int16_t> ToPcm16(const Track& track);

}  // namespace synth
