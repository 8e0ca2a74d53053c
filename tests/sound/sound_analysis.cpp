/*
 * Turns raw samples into numbers a test can compare: spectra from a small FFT, then pitch,
 * noisiness and loudness. Analyse cuts a sound into 10 ms steps and takes one PowerSpectrum for
 * each, which PeakFrequency and Flatness both read. It also sets the loudness floor that Loud,
 * LoudStart and LoudEnd filter by, so those need a profile it has filled. The functions taking
 * frames work on any list in time order, while DominantFrequency, RmsDb and HighBandPeakDb go
 * straight to the samples.
 */
#include "sound_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>

namespace sound_test {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::size_t kWindow = 2048;  // 46 ms at 44.1 kHz
constexpr std::size_t kPadded = 8192;  // zero-padded, for a finer reading of the peak

// In-place radix-2 transform, without scaling. The length must be a power of two, since the passes
// below halve and double it; the callers pass 8192 or 256.
void Fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  // Puts the input in bit-reversed order, which the in-place passes rely on. For n = 8, j runs 0,
  // 4, 2, 6, 1, 5, 3, 7. The i < j test swaps each pair once; a second swap would undo the first.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2.0 * kPi / static_cast<double>(len);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w(1.0, 0.0);
      for (std::size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = a[i + k];
        const std::complex<double> v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
}

// Power spectrum of a Hann-windowed stretch centred on `centre` (zeros outside the sound).
std::vector<double> PowerSpectrum(const std::vector<double>& samples, long centre,
                                  std::size_t window) {
  // Entries that get no sample stay zero. `window` must not exceed kPadded, the size of this
  // buffer.
  std::vector<std::complex<double>> a(kPadded);
  const long first = centre - static_cast<long>(window / 2);
  for (std::size_t i = 0; i < window; ++i) {
    const long at = first + static_cast<long>(i);
    if (at < 0 || at >= static_cast<long>(samples.size())) continue;
    const double hann = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / window);
    // Storing the stretch from index 0, wherever its centre lies, alters only the phase, which
    // std::norm drops.
    a[i] = samples[static_cast<std::size_t>(at)] * hann;
  }
  Fft(a);
  // For real input the upper half of the spectrum mirrors the lower, so it is left out.
  std::vector<double> power(kPadded / 2);
  for (std::size_t i = 0; i < power.size(); ++i) power[i] = std::norm(a[i]);
  return power;
}

// Searches 40 Hz to 16 kHz and returns 0 for silence. At 44.1 kHz a bin is about 5.38 Hz wide, so
// that is bins 7 to 2972.
double PeakFrequency(const std::vector<double>& power, int rate) {
  const double bin_hz = static_cast<double>(rate) / kPadded;
  const auto low = static_cast<std::size_t>(40.0 / bin_hz);
  // Stopping at size - 2 keeps best + 1 inside the array for the fit below.
  const auto high = std::min(power.size() - 2, static_cast<std::size_t>(16000.0 / bin_hz));
  std::size_t best = low;
  for (std::size_t i = low; i <= high; ++i) {
    if (power[i] > power[best]) best = i;
  }
  if (power[best] <= 0.0) return 0.0;
  // Fit a parabola through the peak and its neighbours (on a log scale) for the fraction of a bin.
  const double l = std::log(power[best - 1] + 1e-300);
  const double c = std::log(power[best] + 1e-300);
  const double r = std::log(power[best + 1] + 1e-300);
  const double denominator = l - 2.0 * c + r;
  // Logs of 0, 2 and 1 give 0.5 * (0 - 1) / -3, about 0.17 of a bin towards the stronger
  // neighbour. The clamp matters when the best bin is at the edge of the search range: a bin
  // outside may be higher still and throw the parabola's top far off.
  const double shift = denominator != 0.0 ? 0.5 * (l - r) / denominator : 0.0;
  return (static_cast<double>(best) + std::clamp(shift, -0.5, 0.5)) * bin_hz;
}

// Geometric mean of the powers over their arithmetic mean: equal powers give 1, while 1 and 100
// give 10 / 50.5, about 0.2. `energy` receives the sum, which Flatness uses as the weight.
double BandFlatness(const std::vector<double>& power, std::size_t low, std::size_t high,
                    double* energy) {
  // Every fourth bin: the spacing of the unpadded window, so neighbouring bins are not just
  // interpolations of each other.
  double log_sum = 0.0;
  double sum = 0.0;
  int count = 0;
  for (std::size_t i = low / 4 * 4; i < high && i < power.size(); i += 4) {
    // The offset keeps the logarithm finite. It also makes a silent band read as flat, near 1.
    const double p = power[i] + 1e-30;
    log_sum += std::log(p);
    sum += p;
    ++count;
  }
  *energy = sum;
  if (count == 0 || sum <= 0.0) return 0.0;
  return std::exp(log_sum / count) / (sum / count);
}

// Spectral flatness taken octave by octave and averaged, weighted by each octave's energy. Plain
// flatness over the whole range calls any coloured noise "tonal"; within one octave, noise is
// flat and a tone is not, whatever the colour.
double Flatness(const std::vector<double>& power, int rate) {
  const double bin_hz = static_cast<double>(rate) / kPadded;
  double weighted = 0.0;
  double total = 0.0;
  // Bands start at 150, 300, 600 Hz and so on up to 9600, the last one cut at 16 kHz. A band above
  // half the sample rate finds no bins and so carries no weight.
  for (double low_hz = 150.0; low_hz < 16000.0; low_hz *= 2.0) {
    const double high_hz = std::min(low_hz * 2.0, 16000.0);
    double energy = 0.0;
    const double flatness = BandFlatness(power, static_cast<std::size_t>(low_hz / bin_hz),
                                         static_cast<std::size_t>(high_hz / bin_hz), &energy);
    weighted += flatness * energy;
    total += energy;
  }
  return total > 0.0 ? weighted / total : 0.0;
}

}  // namespace

std::vector<Frame> Profile::Loud(double from, double to) const {
  std::vector<Frame> out;
  for (const Frame& f : frames) {
    // `from` is included and `to` is not, so adjoining ranges share no step.
    if (f.rms_db >= loud_floor_db && f.time >= from && f.time < to) out.push_back(f);
  }
  return out;
}

double Profile::LoudStart() const {
  const auto loud = Loud();
  return loud.empty() ? 0.0 : loud.front().time;
}

double Profile::LoudEnd() const {
  const auto loud = Loud();
  return loud.empty() ? 0.0 : loud.back().time;
}

Profile Analyse(const std::vector<double>& samples, int rate) {
  Profile profile;
  profile.seconds = static_cast<double>(samples.size()) / rate;
  double peak = 0.0;
  for (double x : samples) peak = std::max(peak, std::abs(x));
  profile.peak_dbfs = 20.0 * std::log10(std::max(peak, 1e-10));

  // 441 samples at 44.1 kHz. A remainder shorter than one step is not measured.
  const std::size_t hop = static_cast<std::size_t>(rate / 100);
  double loudest = -1e9;
  for (std::size_t start = 0; start + hop <= samples.size(); start += hop) {
    Frame frame;
    const long centre = static_cast<long>(start + hop / 2);
    frame.time = static_cast<double>(centre) / rate;
    double energy = 0.0;
    for (std::size_t i = start; i < start + hop; ++i) energy += samples[i] * samples[i];
    frame.rms_db = 10.0 * std::log10(std::max(energy / static_cast<double>(hop), 1e-20));
    // The window is longer than the step, so neighbouring steps share samples and a pitch change
    // blurs over several of them.
    const auto power = PowerSpectrum(samples, centre, kWindow);
    frame.pitch_hz = PeakFrequency(power, rate);
    frame.flatness = Flatness(power, rate);
    // Strictly greater, so the first of equally loud steps wins.
    if (frame.rms_db > loudest) {
      loudest = frame.rms_db;
      profile.loudest_time = frame.time;
    }
    profile.frames.push_back(frame);
  }
  // In a silent sound each step is at -200 dB and the floor at -220, so all steps count as loud.
  profile.loud_floor_db = loudest - 20.0;
  return profile;
}

double DominantFrequency(const std::vector<double>& samples, int rate, std::size_t begin,
                         std::size_t length) {
  std::vector<double> stretch(
      samples.begin() + static_cast<long>(std::min(begin, samples.size())),
      samples.begin() + static_cast<long>(std::min(begin + length, samples.size())));
  // A stretch longer than kPadded is judged by its first 8192 samples.
  const std::size_t window = std::min<std::size_t>(kPadded, stretch.size());
  if (window < 16) return 0.0;
  return PeakFrequency(PowerSpectrum(stretch, static_cast<long>(window / 2), window), rate);
}

double MedianPitch(const std::vector<Frame>& frames) {
  if (frames.empty()) return 0.0;
  std::vector<double> pitches;
  for (const Frame& f : frames) pitches.push_back(f.pitch_hz);
  // A partial sort is enough for the middle value. With an even count it is the upper of the two:
  // 100, 200, 300, 400 gives 300.
  std::nth_element(pitches.begin(), pitches.begin() + static_cast<long>(pitches.size() / 2),
                   pitches.end());
  return pitches[pitches.size() / 2];
}

double MeanFlatness(const std::vector<Frame>& frames) {
  if (frames.empty()) return 0.0;
  double sum = 0.0;
  for (const Frame& f : frames) sum += f.flatness;
  return sum / static_cast<double>(frames.size());
}

double MaxFlatness(const std::vector<Frame>& frames) {
  double most = 0.0;
  for (const Frame& f : frames) most = std::max(most, f.flatness);
  return most;
}

double RmsDb(const std::vector<double>& samples, int rate, double from, double to) {
  const auto first = static_cast<std::size_t>(std::max(0.0, from) * rate);
  const auto last = std::min(samples.size(), static_cast<std::size_t>(std::max(0.0, to) * rate));
  // An empty range reads the same as silence, whose floor of 1e-20 below is also -200 dB.
  if (last <= first) return -200.0;
  double energy = 0.0;
  for (std::size_t i = first; i < last; ++i) energy += samples[i] * samples[i];
  return 10.0 * std::log10(std::max(energy / static_cast<double>(last - first), 1e-20));
}

double HighBandPeakDb(const std::vector<double>& samples, int rate, double cutoff_hz, double from) {
  constexpr std::size_t kShort = 256;
  // Rounds down: 8000 Hz at 44.1 kHz is bin 46, which starts slightly under the cutoff.
  const auto first_bin = static_cast<std::size_t>(cutoff_hz * kShort / rate);
  double worst = -300.0;
  // Windows advance by a quarter of their length, so a click faded out at the edge of one falls
  // nearer the middle of another. If no window fits, the result stays -300.
  for (auto start = static_cast<std::size_t>(std::max(0.0, from) * rate);
       start + kShort <= samples.size(); start += kShort / 4) {
    std::vector<std::complex<double>> a(kShort);
    for (std::size_t i = 0; i < kShort; ++i) {
      const double hann = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / kShort);
      a[i] = samples[start + i] * hann;
    }
    Fft(a);
    double energy = 0.0;
    for (std::size_t k = first_bin; k < kShort / 2; ++k) energy += std::norm(a[k]);
    worst = std::max(worst, 10.0 * std::log10(energy / kShort + 1e-30));
  }
  return worst;
}

int PitchTurns(const std::vector<Frame>& frames, double min_swing) {
  if (frames.empty()) return 0;
  int turns = 0;
  int direction = 0;  // +1 rising, -1 falling, 0 not settled yet
  double high = frames.front().pitch_hz;
  double low = high;
  double extreme = high;  // the highest point of a rise, or the lowest of a fall
  for (const Frame& f : frames) {
    const double p = f.pitch_hz;
    // Until the pitch has moved by `min_swing`, both ends are tracked. Settling on a first
    // direction is not a turn.
    if (direction == 0) {
      high = std::max(high, p);
      low = std::min(low, p);
      if (p > low * (1 + min_swing)) {
        direction = 1;
        extreme = p;
      } else if (p < high * (1 - min_swing)) {
        direction = -1;
        extreme = p;
      }
    } else if (direction == 1) {
      // With 0.02, the track 100, 103, 101, 100 settles as rising at 103. 101 is still above
      // 100.94, so the turn counts only at 100.
      if (p > extreme) {
        extreme = p;
      } else if (p < extreme * (1 - min_swing)) {
        ++turns;
        direction = -1;
        extreme = p;
      }
    } else {
      if (p < extreme) {
        extreme = p;
      } else if (p > extreme * (1 + min_swing)) {
        ++turns;
        direction = 1;
        extreme = p;
      }
    }
  }
  return turns;
}

double ShareNotRising(const std::vector<Frame>& frames, double tolerance) {
  if (frames.size() < 2) return 0.0;
  int not_rising = 0;
  for (std::size_t i = 1; i < frames.size(); ++i) {
    // Pitches 100, 101, 105 with tolerance 0.02: 101 is within 102, 105 is over 103.02, so the
    // share is 0.5.
    if (frames[i].pitch_hz <= frames[i - 1].pitch_hz * (1 + tolerance)) ++not_rising;
  }
  return static_cast<double>(not_rising) / static_cast<double>(frames.size() - 1);
}

}  // namespace sound_test
