// The eight cue files that ship with the game, read back sample by sample: their format, that they
// are clean, that each fits the pause the game gives it, and that each sounds like what its name
// promises, measured rather than listened to.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "sound_analysis.h"
#include "wav_test_io.h"

namespace {

namespace fs = std::filesystem;
using sound_test::Frame;
using sound_test::Profile;

const fs::path kCueDir = VOLKARIN_CUE_DIR;

const char* const kCueFiles[] = {"hint.wav",  "ng.wav",       "win.wav",     "down.wav",
                                 "down2.wav", "cardspin.wav", "cardset.wav", "hang.wav"};

std::string Printf(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// A cue as the analysis sees it: its samples (first channel) and its measurements.
struct Sound {
  int rate = 0;
  std::vector<double> samples;
  Profile profile;
};

// Read and measure each file once for the whole run.
const Sound& Load(const std::string& file) {
  static std::map<std::string, Sound> cache;
  auto found = cache.find(file);
  if (found != cache.end()) return found->second;
  Sound sound;
  if (const auto wav = sound_test::ReadWav(kCueDir / file); wav && !wav->samples.empty()) {
    sound.rate = wav->rate;
    sound.samples = sound_test::Channel(wav->samples, wav->channels, 0);
    sound.profile = sound_test::Analyse(sound.samples, wav->rate);
  }
  return cache.emplace(file, std::move(sound)).first->second;
}

// --- Format ------------------------------------------------------------------------------------

TEST(CueFiles, AreAllThereAs44kHz16BitPcm) {
  for (const char* file : kCueFiles) {
    SCOPED_TRACE(file);
    const auto wav = sound_test::ReadWav(kCueDir / file);
    ASSERT_TRUE(wav.has_value()) << "missing or not a WAV file";
    EXPECT_EQ(wav->format_tag, 1) << "not plain PCM";
    EXPECT_EQ(wav->rate, 44100);
    EXPECT_EQ(wav->bits, 16);
    EXPECT_TRUE(wav->channels == 1 || wav->channels == 2) << wav->channels << " channels";
    EXPECT_GT(wav->Frames(), 0u);
  }
}

// --- Clean sound -------------------------------------------------------------------------------

// Each end fades to (nearly) nothing: a cue that starts or stops on a loud sample clicks.
TEST(CueFiles, StartAndEndWithoutAClick) {
  constexpr std::size_t kEdge = 8;
  constexpr double kQuiet = 0.01;  // 1 % of full scale
  for (const char* file : kCueFiles) {
    SCOPED_TRACE(file);
    const Sound& sound = Load(file);
    ASSERT_GT(sound.samples.size(), 2 * kEdge);
    for (std::size_t i = 0; i < kEdge; ++i) {
      EXPECT_LE(std::abs(sound.samples[i]), kQuiet) << "sample " << i;
      const std::size_t from_end = sound.samples.size() - 1 - i;
      EXPECT_LE(std::abs(sound.samples[from_end]), kQuiet) << "sample " << from_end;
    }
  }
}

// Loud enough to be heard, never clipped: the loudest sample sits a few dB under full scale.
TEST(CueFiles, AreNeitherSilentNorClipped) {
  for (const char* file : kCueFiles) {
    SCOPED_TRACE(file);
    const Sound& sound = Load(file);
    ASSERT_FALSE(sound.samples.empty());
    EXPECT_GE(sound.profile.peak_dbfs, -7.0);
    EXPECT_LE(sound.profile.peak_dbfs, -2.0);
    int at_the_rails = 0;
    for (double x : sound.samples) at_the_rails += std::abs(x) >= 32767.0 / 32768.0;
    EXPECT_EQ(at_the_rails, 0);
    EXPECT_GE(sound_test::RmsDb(sound.samples, sound.rate, 0, sound.profile.seconds), -35.0);
  }
}

// The tonal cues have nothing above 12 kHz; a cut or a step inside one would splash energy up
// there. (The card cues and the crash at the start of the fall are noise by nature.)
TEST(CueFiles, TonalCuesHaveNoClickInside) {
  const struct {
    const char* file;
    double from;  // seconds; before this the cue is noisy on purpose
  } kTonal[] = {{"hint.wav", 0}, {"ng.wav", 0},   {"win.wav", 0},
                {"down.wav", 0}, {"hang.wav", 0}, {"down2.wav", 0.5}};
  for (const auto& cue : kTonal) {
    SCOPED_TRACE(cue.file);
    const Sound& sound = Load(cue.file);
    ASSERT_FALSE(sound.samples.empty());
    EXPECT_LE(sound_test::HighBandPeakDb(sound.samples, sound.rate, 12000.0, cue.from), -40.0);
  }
}

// --- Timing ------------------------------------------------------------------------------------

// The game pauses for a fixed time after (or before) some cues; a cue longer than its slot would be
// cut off by the next one or drag over the next card.
TEST(CueFiles, FitTheirPlaceInTheGame) {
  const struct {
    const char* file;
    double max_seconds;
    const char* why;
  } kLimits[] = {
      {"cardspin.wav", 0.300, "each turned card pauses 300 ms, then the next card spins"},
      {"cardset.wav", 0.200, "each dealt card comes 200 ms after the one before"},
      {"ng.wav", 0.500, "at the last miss the fall comes 500 ms after it"},
      {"down.wav", 1.000, "the fall itself (down2) cuts in 1000 ms after it"},
  };
  for (const auto& limit : kLimits) {
    SCOPED_TRACE(limit.file);
    const Sound& sound = Load(limit.file);
    ASSERT_FALSE(sound.samples.empty());
    EXPECT_LT(sound.profile.seconds, limit.max_seconds) << limit.why;
  }
}

// --- What each cue sounds like ------------------------------------------------------------------

// Each promise lists the ways a sound breaks it; none means the sound keeps it.
using Broken = std::vector<std::string>;

class Checks {
 public:
  void Expect(bool kept, const std::string& what) {
    if (!kept) broken_.push_back(what);
  }
  Broken Result() const { return broken_; }

 private:
  Broken broken_;
};

// The frames from `from_share` to `to_share` of the way through (0.8, 1 = the last fifth); never
// empty unless `frames` is.
std::vector<Frame> Slice(const std::vector<Frame>& frames, double from_share, double to_share) {
  if (frames.empty()) return {};
  const auto n = static_cast<double>(frames.size());
  const auto begin =
      std::min(static_cast<long>(std::floor(n * from_share)), static_cast<long>(n) - 1);
  const auto end = std::max(begin + 1, static_cast<long>(std::ceil(n * to_share)));
  return {frames.begin() + begin, frames.begin() + std::min<long>(end, static_cast<long>(n))};
}

double MinPitch(const std::vector<Frame>& frames) {
  double lowest = frames.empty() ? 0.0 : 1e9;
  for (const Frame& f : frames) lowest = std::min(lowest, f.pitch_hz);
  return lowest;
}

// How many different notes the loud steps hold: steps grouped by the semitone they sit on, a note
// needing at least three steps (30 ms) on its semitone.
int CountNotes(const std::vector<Frame>& frames) {
  std::map<long, int> steps;
  for (const Frame& f : frames) {
    if (f.pitch_hz > 0) ++steps[std::lround(12.0 * std::log2(f.pitch_hz / 440.0))];
  }
  int notes = 0;
  for (const auto& [semitone, count] : steps) notes += count >= 3;
  return notes;
}

void ExpectTonal(Checks& checks, const std::vector<Frame>& frames) {
  const double flatness = sound_test::MeanFlatness(frames);
  checks.Expect(
      !frames.empty() && flatness < 0.1,
      Printf("should be a tone, but its flatness is %.2f (noise is about 0.5)", flatness));
}

void ExpectNoisy(Checks& checks, const std::vector<Frame>& frames, double at_least) {
  const double flatness = sound_test::MeanFlatness(frames);
  checks.Expect(flatness >= at_least,
                Printf("should be noise-like, but its flatness is only %.2f", flatness));
}

// "hint": a bright chime going up, steady notes, short.
Broken BrightChime(const Sound& s) {
  Checks checks;
  const auto loud = s.profile.Loud();
  ExpectTonal(checks, loud);
  checks.Expect(MinPitch(loud) >= 700.0,
                Printf("should be bright throughout, but goes down to %.0f Hz", MinPitch(loud)));
  const double start = sound_test::MedianPitch(Slice(loud, 0, 0.2));
  const double end = sound_test::MedianPitch(Slice(loud, 0.8, 1));
  checks.Expect(end >= start, Printf("should not fall, but goes %.0f -> %.0f Hz", start, end));
  const int turns = sound_test::PitchTurns(loud, 0.03);
  checks.Expect(turns == 0, Printf("should ring steadily, but its pitch turns %d times", turns));
  checks.Expect(s.profile.seconds <= 0.9,
                Printf("should be short, but lasts %.2f s", s.profile.seconds));
  return checks.Result();
}

// "ng": a short, low, soft boop that does not go up.
Broken LowShortBoop(const Sound& s) {
  Checks checks;
  const auto loud = s.profile.Loud();
  ExpectTonal(checks, loud);
  const double pitch = sound_test::MedianPitch(loud);
  checks.Expect(pitch >= 150.0 && pitch <= 450.0,
                Printf("should be low (150-450 Hz), but sits at %.0f Hz", pitch));
  const double start = sound_test::MedianPitch(Slice(loud, 0, 0.2));
  const double end = sound_test::MedianPitch(Slice(loud, 0.8, 1));
  checks.Expect(end <= start, Printf("should not go up, but goes %.0f -> %.0f Hz", start, end));
  checks.Expect(s.profile.seconds <= 0.5,
                Printf("should be short, but lasts %.2f s", s.profile.seconds));
  return checks.Result();
}

// "win": a bright tune that climbs well up (an arpeggio to the octave or more), long enough to be
// a tune.
Broken ClimbingTune(const Sound& s) {
  Checks checks;
  const auto loud = s.profile.Loud();
  ExpectTonal(checks, loud);
  checks.Expect(MinPitch(loud) >= 400.0,
                Printf("should be bright throughout, but goes down to %.0f Hz", MinPitch(loud)));
  const double start = sound_test::MedianPitch(s.profile.Loud(0, s.profile.LoudStart() + 0.06));
  const double end = sound_test::MedianPitch(Slice(loud, 0.7, 1));
  checks.Expect(end >= 1.7 * start,
                Printf("should climb by more than a sixth, but goes %.0f -> %.0f Hz", start, end));
  const int notes = CountNotes(loud);
  checks.Expect(notes >= 3, Printf("should be a run of notes, but holds only %d", notes));
  checks.Expect(s.profile.seconds >= 0.5 && s.profile.seconds <= 1.6,
                Printf("should last 0.5-1.6 s, but lasts %.2f s", s.profile.seconds));
  return checks.Result();
}

// "down": one long, smooth fall in pitch.
Broken FallingSlide(const Sound& s) {
  Checks checks;
  const auto loud = s.profile.Loud();
  ExpectTonal(checks, loud);
  const double start = sound_test::MedianPitch(Slice(loud, 0, 0.2));
  const double end = sound_test::MedianPitch(Slice(loud, 0.8, 1));
  checks.Expect(start >= 3.0 * end,
                Printf("should fall by well over an octave, but goes %.0f -> %.0f Hz", start, end));
  const double smooth = sound_test::ShareNotRising(loud, 0.005);
  checks.Expect(smooth >= 0.95, Printf("should fall all the way, but rises on %.0f %% of its steps",
                                       100 * (1 - smooth)));
  return checks.Result();
}

// "down2": a low thud first, then sad notes that step down.
Broken ThudThenSadNotes(const Sound& s) {
  Checks checks;
  checks.Expect(
      s.profile.loudest_time < 0.1,
      Printf("should hit hardest at once, but is loudest at %.2f s", s.profile.loudest_time));
  const double thud = sound_test::MedianPitch(s.profile.Loud(0, 0.1));
  checks.Expect(thud > 0 && thud < 160.0,
                Printf("should open with a low thud, but opens at %.0f Hz", thud));
  const auto notes = s.profile.Loud(0.25);
  ExpectTonal(checks, notes);
  const double pitch = sound_test::MedianPitch(notes);
  checks.Expect(pitch >= 180.0 && pitch <= 400.0,
                Printf("its notes should be low (180-400 Hz), but sit at %.0f Hz", pitch));
  const double first =
      notes.empty() ? 0 : sound_test::MedianPitch(s.profile.Loud(0.25, notes.front().time + 0.1));
  const double last = sound_test::MedianPitch(Slice(notes, 0.75, 1));
  checks.Expect(first >= 1.08 * last,
                Printf("its notes should step down, but go %.0f -> %.0f Hz", first, last));
  return checks.Result();
}

// "cardspin": a short noisy whoosh that swells and fades again.
Broken Whoosh(const Sound& s) {
  Checks checks;
  const auto loud = s.profile.Loud();
  ExpectNoisy(checks, loud, 0.35);
  const double span = s.profile.LoudEnd() - s.profile.LoudStart();
  const double peak_at = span > 0 ? (s.profile.loudest_time - s.profile.LoudStart()) / span : 0;
  checks.Expect(peak_at >= 0.25 && peak_at <= 0.75,
                Printf("should swell, loudest mid-way, but peaks at %.0f %% of it", 100 * peak_at));
  checks.Expect(s.profile.seconds < 0.3,
                Printf("should be quick, but lasts %.2f s", s.profile.seconds));
  return checks.Result();
}

// "cardset": a crisp snap, loudest at once and gone within a few hundredths of a second.
Broken Snap(const Sound& s) {
  Checks checks;
  const auto loud = s.profile.Loud();
  ExpectNoisy(checks, loud, 0.2);
  checks.Expect(s.profile.loudest_time < 0.02,
                Printf("should snap at once, but is loudest at %.3f s", s.profile.loudest_time));
  const double head = sound_test::RmsDb(s.samples, s.rate, 0, 0.03);
  const double rest =
      sound_test::RmsDb(s.samples, s.rate, s.profile.seconds / 2, s.profile.seconds);
  checks.Expect(
      rest <= head - 20.0,
      Printf("should die away fast, but its second half is only %.0f dB down", head - rest));
  checks.Expect(s.profile.seconds < 0.2,
                Printf("should be quick, but lasts %.2f s", s.profile.seconds));
  return checks.Result();
}

// "hang": a high, voiced cry whose pitch wobbles up and down, long enough to be a wail.
Broken WobblingCry(const Sound& s) {
  Checks checks;
  const auto loud = s.profile.Loud();
  ExpectTonal(checks, loud);
  const double pitch = sound_test::MedianPitch(loud);
  checks.Expect(pitch >= 550.0 && pitch <= 1100.0,
                Printf("should be a high cry (550-1100 Hz), but sits at %.0f Hz", pitch));
  const int turns = sound_test::PitchTurns(loud, 0.03);
  checks.Expect(turns >= 6, Printf("should wobble, but its pitch turns only %d times", turns));
  checks.Expect(s.profile.seconds >= 0.6 && s.profile.seconds <= 1.6,
                Printf("should last 0.6-1.6 s, but lasts %.2f s", s.profile.seconds));
  return checks.Result();
}

struct Promise {
  const char* file;
  const char* sounds_like;
  Broken (*check)(const Sound&);
};

const Promise kPromises[] = {
    {"hint.wav", "a bright chime", BrightChime},
    {"ng.wav", "a short low boop", LowShortBoop},
    {"win.wav", "a climbing tune", ClimbingTune},
    {"down.wav", "a falling slide", FallingSlide},
    {"down2.wav", "a thud and sad notes going down", ThudThenSadNotes},
    {"cardspin.wav", "a quick whoosh", Whoosh},
    {"cardset.wav", "a crisp snap", Snap},
    {"hang.wav", "a wobbling cry", WobblingCry},
};

std::string Join(const Broken& broken) {
  std::string text;
  for (const std::string& b : broken) text += "\n  - " + b;
  return text;
}

// Each cue keeps its own promise, and no other cue does: swapping two files, or replacing one with
// another, fails here.
TEST(CueFiles, EachSoundsLikeItsNameAndNoOtherDoes) {
  for (const Promise& promise : kPromises) {
    for (const char* file : kCueFiles) {
      const Sound& sound = Load(file);
      ASSERT_FALSE(sound.samples.empty()) << file;
      const Broken broken = promise.check(sound);
      if (file == std::string(promise.file)) {
        EXPECT_TRUE(broken.empty())
            << file << " should sound like " << promise.sounds_like << ":" << Join(broken);
      } else {
        EXPECT_FALSE(broken.empty())
            << file << " passes for " << promise.file << " (" << promise.sounds_like << ")";
      }
    }
  }
}

// --- The generator -----------------------------------------------------------------------------

// The committed files are exactly what the generator writes today: nobody edited a WAV by hand or
// changed a recipe without regenerating, and the generator has no hidden randomness.
TEST(CueFiles, AreWhatTheGeneratorWrites) {
  std::string pattern = (fs::temp_directory_path() / "make-cues-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path out = pattern;
  const std::string command =
      std::string("\"") + MAKE_CUES_EXE + "\" \"" + out.string() + "\" > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const char* file : kCueFiles) {
    SCOPED_TRACE(file);
    const std::string fresh = sound_test::ReadFile(out / file);
    ASSERT_FALSE(fresh.empty());
    EXPECT_TRUE(fresh == sound_test::ReadFile(kCueDir / file))
        << "assets/cues/" << file << " differs from what tools/make_cues writes now";
  }
  fs::remove_all(out);
}

}  // namespace
