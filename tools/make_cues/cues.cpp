// The recipes. Every cue is mastered with soft ends so none of them clicks, and to a peak between
// -3 and -6 dBFS: the long steady tones (the slide, the wail, the wrong-guess boop) sit a little
// lower, so that all eight sound about as loud as each other. Numbers are in seconds and hertz
// unless said otherwise.
#include "cues.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace cues {
namespace {

using synth::AddTone;
using synth::Biquad;
using synth::Curve;
using synth::FadeIn;
using synth::FadeOut;
using synth::kPi;
using synth::kRate;
using synth::Noise;
using synth::Partial;
using synth::Samples;
using synth::Strike;
using synth::Track;

constexpr double kPeakDbfs = -3.0;    // the short and percussive cues
constexpr double kSteadyDbfs = -4.5;  // the wail
constexpr double kSoftDbfs = -5.0;    // the boop heard twenty times a game
constexpr double kSlideDbfs = -6.0;   // the whistle sits where the ear is keenest

double Time(std::size_t i) { return static_cast<double>(i) / kRate; }

// Equal-tempered note frequencies used below.
constexpr double kB3 = 246.94, kC4 = 261.63, kCs4 = 277.18, kD4 = 293.66;
constexpr double kA3 = 220.00, kC5 = 523.25, kE5 = 659.26, kG5 = 783.99;
constexpr double kA5 = 880.00, kC6 = 1046.50, kE6 = 1318.51, kC7 = 2093.00;

Curve Steady(double hz) {
  return [hz](double) { return hz; };
}

// A small glockenspiel bar: the upper partials sit off the harmonic series and die first, which is
// what makes it sound struck rather than played.
std::vector<Partial> Bell(double decay) {
  return {{1.0, 1.0, decay},
          {2.0, 0.28, decay * 0.55},
          {3.0, 0.10, decay * 0.35},
          {4.16, 0.07, decay * 0.22},
          {5.43, 0.04, decay * 0.15}};
}

// "Ready!": two bright bell strikes a fifth apart, going up. Friendly, short, easy on the ear when
// it comes often (start, next word, settings, help, the hint).
Track MakeHint() {
  Track t = synth::Silence(0.72);
  const Curve strike = [](double s) { return FadeIn(s, 0.002); };
  AddTone(t, 0.00, 0.72, Steady(kA5), strike, Bell(0.20));
  // A hair of detune on a second voice makes the upper note shimmer instead of standing still.
  const Curve upper = [](double s) { return 1.1 * FadeIn(s, 0.002); };
  AddTone(t, 0.11, 0.61, Steady(kE6), upper, Bell(0.26));
  AddTone(
      t, 0.11, 0.61, Steady(kE6 * 1.0025), [](double s) { return 0.25 * FadeIn(s, 0.002); },
      Bell(0.20));
  synth::Master(t, 0.001, 0.08, kPeakDbfs);
  return t;
}

// "Not that one": two soft, round notes going down a fourth, the second one sagging a little.
// A triangle-like tone with a touch of buzz, low and short, so twenty of them in a game never
// grate.
Track MakeNg() {
  Track t = synth::Silence(0.36);
  const std::vector<Partial> soft_buzz = {{1.0, 1.0},  {2.0, 0.22}, {3.0, 0.20},
                                          {4.0, 0.07}, {5.0, 0.06}, {7.0, 0.02}};
  const Curve first_pitch = [](double s) { return kD4 * (1.0 - 0.02 * s / 0.13); };
  const Curve first_level = [](double s) {
    return FadeIn(s, 0.010) * (0.45 + 0.55 * std::exp(-s / 0.05)) * FadeOut(s, 0.13, 0.035);
  };
  AddTone(t, 0.00, 0.13, first_pitch, first_level, soft_buzz);
  const Curve second_pitch = [](double s) { return kA3 * (1.0 - 0.06 * (s / 0.20) * (s / 0.20)); };
  const Curve second_level = [](double s) {
    return FadeIn(s, 0.012) * (0.4 + 0.6 * std::exp(-s / 0.07)) * FadeOut(s, 0.20, 0.07);
  };
  AddTone(t, 0.15, 0.20, second_pitch, second_level, soft_buzz);
  synth::Master(t, 0.001, 0.01, kSoftDbfs);
  return t;
}

// "Solved!": a quick rising arpeggio C-E-G into a held high C over a C-major chord, with a little
// vibrato on the held note and a sparkle on top.
Track MakeWin() {
  Track t = synth::Silence(1.05);
  const std::vector<Partial> bright = {{1.0, 1.0},  {2.0, 0.42}, {3.0, 0.22},
                                       {4.0, 0.10}, {5.0, 0.07}, {6.0, 0.03}};
  const Curve pluck = [](double s) { return Strike(s, 0.004, 0.11); };
  const double step = 0.085;
  AddTone(t, 0 * step, 0.20, Steady(kC5), pluck, bright);
  AddTone(t, 1 * step, 0.20, Steady(kE5), pluck, bright);
  AddTone(t, 2 * step, 0.20, Steady(kG5), pluck, bright);

  const double top = 3 * step;
  const double held = 1.05 - top;
  const Curve vibrato = [](double s) {
    const double depth = 0.005 * FadeIn(s - 0.15, 0.15);
    return kC6 * (1.0 + depth * std::sin(2.0 * kPi * 5.5 * s));
  };
  const Curve swell = [held](double s) {
    return FadeIn(s, 0.006) * (0.55 + 0.45 * std::exp(-s / 0.12)) * FadeOut(s, held, 0.35);
  };
  AddTone(t, top, held, vibrato, swell, bright);
  const Curve under = [held](double s) { return 0.35 * FadeIn(s, 0.02) * FadeOut(s, held, 0.35); };
  AddTone(t, top, held, Steady(kE5), under, bright);
  AddTone(t, top, held, Steady(kG5), under, bright);
  const Curve ting = [](double s) { return 0.22 * FadeIn(s, 0.002); };
  AddTone(t, top, held, Steady(kC7), ting, Bell(0.15));
  synth::Master(t, 0.001, 0.02, kPeakDbfs);
  return t;
}

// "Losing grip": a slide whistle falling from high to low, slowly at first and then faster, with
// a little breath in it. Ends before the fall itself (down2) follows one second later.
Track MakeDown() {
  const double length = 0.88;
  Track t = synth::Silence(length);
  const Curve pitch = [length](double s) {
    const double u = s / length;
    return 1450.0 * std::pow(190.0 / 1450.0, std::pow(u, 1.35));
  };
  const Curve level = [length](double s) {
    return FadeIn(s, 0.025) * (0.45 + 0.55 * std::exp(-s / 0.35)) * FadeOut(s, length, 0.16);
  };
  AddTone(t, 0.0, length, pitch, level, {{1.0, 1.0}, {2.0, 0.10}, {3.0, 0.035}});

  // Breath: noise kept to the whistle's own register, well under the tone.
  Noise noise(0xD0A1u);
  Biquad air;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const double s = Time(i);
    air.BandPass(pitch(s) * 1.5, 1.5);
    t[i] += 0.03 * level(s) * air.Process(noise.Next());
  }
  synth::Master(t, 0.001, 0.01, kSlideDbfs);
  return t;
}

// "The fall": a heavy thud with a crash of bits on top, then a sad muted-trombone "wah wah wah
// waaah" going down by semitones, the last note wobbling. The thud comes first because the
// scream (hang) may cut this cue short.
Track MakeDown2() {
  Track t = synth::Silence(1.30);

  // Thud: a low sine that drops in pitch as it dies, like a body hitting a stage floor.
  const Curve thud_pitch = [](double s) { return 48.0 + 70.0 * std::exp(-s / 0.05); };
  AddTone(t, 0.0, 0.40, thud_pitch, [](double s) { return Strike(s, 0.002, 0.09); },
          {{1.0, 1.0}, {2.0, 0.25}});
  // A knock higher up, so the impact still comes through small laptop speakers.
  const Curve knock_pitch = [](double s) { return 150.0 + 60.0 * std::exp(-s / 0.03); };
  AddTone(t, 0.0, 0.25, knock_pitch, [](double s) { return 0.45 * Strike(s, 0.0015, 0.05); },
          {{1.0, 1.0}, {2.7, 0.2}});

  Noise noise(0xFA11u);
  Biquad body;
  body.LowPass(1800.0, 0.7);
  Biquad crash;
  crash.HighPass(3000.0, 0.7);
  for (std::size_t i = 0; i < Samples(0.6); ++i) {
    const double s = Time(i);
    t[i] += 0.55 * Strike(s, 0.0015, 0.045) * body.Process(noise.Next());
    t[i] += 0.12 * Strike(s, 0.003, 0.09) * crash.Process(noise.Next());
  }

  // The notes: the upper partials open and close on each note, which is the "wah".
  const auto wah_note = [&t](double start, double length, const Curve& pitch, double gain) {
    for (int k = 1; k <= 8; ++k) {
      const Curve level = [k, length, gain](double s) {
        const double open =
            0.25 + 0.40 * FadeIn(s, 0.06) * std::exp(-std::max(0.0, s - 0.06) / 0.25);
        return gain * FadeIn(s, 0.012) * FadeOut(s, length, 0.05) * std::pow(open, k - 1) /
               std::pow(k, 1.1);
      };
      AddTone(t, start, length, [&pitch, k](double s) { return k * pitch(s); }, level,
              {{1.0, 1.0}});
    }
  };
  const double gap = 0.025;
  const double short_note = 0.16;
  double at = 0.30;
  for (double hz : {kD4, kCs4, kC4}) {
    wah_note(at, short_note, Steady(hz), 0.75);
    at += short_note + gap;
  }
  const double last = 1.30 - at;
  const Curve sobbing = [last](double s) {
    const double wobble = 0.025 * FadeIn(s - 0.10, 0.10) * std::sin(2.0 * kPi * 5.5 * s);
    const double sag = 1.0 - 0.03 * std::pow(s / last, 2.0);
    return kB3 * (1.0 + wobble) * sag;
  };
  wah_note(at, last, sobbing, 0.75);
  synth::Master(t, 0.001, 0.12, kPeakDbfs);
  return t;
}

// "Flip": a quick airy whoosh whose pitch rises as the card turns over, a faint riffle in it, and a
// small tick as its edge comes down.
Track MakeCardSpin() {
  const double length = 0.22;
  Track t = synth::Silence(length);
  Noise noise(0xCA4Du);
  Biquad sweep;
  Biquad edge;
  edge.BandPass(3500.0, 0.8);
  const double tick_at = 0.165;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const double s = Time(i);
    const double u = std::min(1.0, s / 0.19);
    sweep.BandPass(700.0 * std::pow(4500.0 / 700.0, u), 1.1);
    // A swell that peaks a little before the middle and falls off more slowly.
    const double swell = std::pow(std::sin(kPi * std::pow(u, 0.8)), 2.0);
    const double riffle = 1.0 - 0.3 * (0.5 + 0.5 * std::cos(2.0 * kPi * 38.0 * s));
    t[i] += swell * riffle * sweep.Process(noise.Next());
    t[i] += 0.5 * Strike(s - tick_at, 0.0006, 0.004) * edge.Process(noise.Next());
  }
  synth::Master(t, 0.002, 0.012, kPeakDbfs);
  return t;
}

// "Snap": a card slapped down on the table. A crisp papery crack, a softer body and a small knock
// of the table under it, all over within about a tenth of a second.
Track MakeCardSet() {
  const double length = 0.12;
  Track t = synth::Silence(length);
  Noise noise(0x5E7u);
  Biquad crack;
  crack.BandPass(2600.0, 0.9);
  Biquad paper;
  paper.LowPass(900.0, 0.7);
  for (std::size_t i = 0; i < t.size(); ++i) {
    const double s = Time(i);
    t[i] += 1.00 * Strike(s, 0.0012, 0.010) * crack.Process(noise.Next());
    t[i] += 0.55 * Strike(s, 0.0015, 0.022) * paper.Process(noise.Next());
  }
  AddTone(t, 0.0, length, Steady(170.0), [](double s) { return 0.22 * Strike(s, 0.002, 0.025); },
          {{1.0, 1.0}, {2.3, 0.3}});
  synth::Master(t, 0.0012, 0.015, kPeakDbfs);
  return t;
}

// "Aaaah!": the fallen figure's cartoon wail. A voice-like tone (a bright buzz shaped by the
// resonances of an open "a" vowel) that jumps up, wobbles fast in pitch and loudness, and trails
// off downwards.
Track MakeHang() {
  const double length = 1.20;
  Track t = synth::Silence(length);

  const Curve pitch = [length](double s) {
    const double rise = 560.0 + 260.0 * (1.0 - std::exp(-s / 0.04));
    const double wobble = 0.06 * FadeIn(s - 0.06, 0.08) * std::sin(2.0 * kPi * 7.5 * s);
    const double fall_from = length - 0.36;
    const double fall =
        s < fall_from ? 1.0 : 1.0 - 0.38 * std::pow((s - fall_from) / (length - fall_from), 1.5);
    return rise * (1.0 + wobble) * fall;
  };
  const Curve loudness = [length](double s) {
    const double tremble =
        1.0 - 0.15 * FadeIn(s - 0.06, 0.08) * (1.0 - std::sin(2.0 * kPi * 7.5 * s));
    return FadeIn(s, 0.03) * tremble * FadeOut(s, length, 0.32);
  };

  // Vowel "a": resonances near 800, 1150 and 2700 Hz. Each harmonic is weighted by how close it
  // sits to them, worked out again at every sample because the pitch keeps moving.
  const auto vowel = [](double hz) {
    const double formants[3][3] = {
        {800.0, 130.0, 1.0}, {1150.0, 180.0, 0.55}, {2700.0, 260.0, 0.25}};
    double gain = 0.06;  // the floor between the resonances
    for (const auto& f : formants) {
      const double d = (hz - f[0]) / (f[1] / 2.0);
      gain += f[2] / (1.0 + d * d);
    }
    return gain;
  };
  for (int k = 1; k <= 12; ++k) {
    const Curve level = [k, &pitch, &loudness, &vowel](double s) {
      return loudness(s) * vowel(k * pitch(s)) / k;
    };
    AddTone(t, 0.0, length, [&pitch, k](double s) { return k * pitch(s); }, level, {{1.0, 1.0}});
  }

  // A little breath in the voice, kept out of the top octaves where it would only hiss.
  Noise noise(0xA4A4u);
  Biquad breath;
  breath.BandPass(1300.0, 0.8);
  Biquad soften;
  soften.LowPass(4500.0, 0.7);
  for (std::size_t i = 0; i < t.size(); ++i) {
    t[i] += 0.05 * loudness(Time(i)) * soften.Process(breath.Process(noise.Next()));
  }
  synth::Master(t, 0.001, 0.01, kSteadyDbfs);
  return t;
}

constexpr std::array<Cue, 8> kCues = {{
    {"hint.wav", MakeHint},
    {"ng.wav", MakeNg},
    {"win.wav", MakeWin},
    {"down.wav", MakeDown},
    {"down2.wav", MakeDown2},
    {"cardspin.wav", MakeCardSpin},
    {"cardset.wav", MakeCardSet},
    {"hang.wav", MakeHang},
}};

}  // namespace

std::span<const Cue> All() { return kCues; }

}  // namespace cues
