// Measuring what a sound does: loudness, dominant pitch and noisiness over time. Used to check that
// each cue sounds like its name promises, and to find cues in the audio the player wrote.
#pragma once

#include <cstddef>
#include <vector>

namespace sound_test {

/// One 10 ms step through a sound.
struct Frame {
  double time = 0;      // seconds, the centre of the step
  double rms_db = 0;    // loudness of the step, dB relative to full scale
  double pitch_hz = 0;  // strongest frequency around the step (a 46 ms window)
  double flatness = 0;  // about 0 for tones, about 0.5 for noise (octave by octave, 150 Hz-16 kHz)
};

/// The measurements of a whole sound.
struct Profile {
  double seconds = 0;
  double peak_dbfs = 0;
  double loudest_time = 0;    // centre of the loudest step
  double loud_floor_db = 0;   // steps at or above this count as "loud": 20 dB under the loudest
  std::vector<Frame> frames;  // every step

  /// The loud steps between `from` and `to` seconds.
  std::vector<Frame> Loud(double from = 0, double to = 1e9) const;
  /// Time span covered by the loud steps: first and last loud step.
  double LoudStart() const;
  double LoudEnd() const;
};

/// Measures `samples` (values in -1..1) taken at `rate` Hz.
Profile Analyse(const std::vector<double>& samples, int rate);

/// Strongest frequency of `samples[begin, begin + length)`, in Hz.
double DominantFrequency(const std::vector<double>& samples, int rate, std::size_t begin,
                         std::size_t length);

/// Median of the pitches of `frames`; 0 when there are none.
double MedianPitch(const std::vector<Frame>& frames);
/// Mean flatness of `frames`; 0 when there are none.
double MeanFlatness(const std::vector<Frame>& frames);
/// Highest flatness among `frames`; 0 when there are none.
double MaxFlatness(const std::vector<Frame>& frames);
/// Loudness in dB of `samples[from, to)` seconds.
double RmsDb(const std::vector<double>& samples, int rate, double from, double to);

/// Loudest burst of energy above `cutoff_hz` from `from` seconds on, in dB relative to full scale,
/// over 6 ms windows. A click or a cut in a tone shows up here as a spike of high frequencies that
/// the tone itself does not have.
double HighBandPeakDb(const std::vector<double>& samples, int rate, double cutoff_hz,
                      double from = 0.0);

/// Counts the turns of a pitch track: a peak or a trough counts when the pitch swings at least
/// `min_swing` (relative, 0.02 = 2 %) away from it on both sides.
int PitchTurns(const std::vector<Frame>& frames, double min_swing);

/// Share of steps from one frame to the next where the pitch does not rise by more than
/// `tolerance` (relative).
double ShareNotRising(const std::vector<Frame>& frames, double tolerance);

}  // namespace sound_test
