// The cue player, heard through SDL's disk driver: the file it writes holds what a speaker would
// have played, sample for sample and in real time. Each case runs in its own child process, since
// SDL picks its driver from the environment when the audio subsystem starts.
#include "platform/sdl_cue_player.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "sound_analysis.h"
#include "wav_test_io.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sound_test::ChildOutcome;
using sound_test::Describe;
using sound_test::RunInChild;
using sound_test::WavBytes;
using Samples = std::vector<std::int16_t>;

constexpr int kRate = 44100;                           // what the player asks of the device
constexpr double kBytesPerSecond = kRate * 2.0 * 2.0;  // 16-bit stereo

// SDL's own log lines (the disk driver always announces itself) are SDL's business; the tests
// check that the player adds nothing of its own to stdout or stderr.
void DropSdlLog(void*, int, SDL_LogPriority, const char*) {}

long FileSize(const fs::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

// Waits until the disk driver has written `seconds` more of audio. Waiting on the output rather
// than the clock keeps the tests right on a busy machine, where the driver may fall behind.
void WaitForAudio(const fs::path& raw, double seconds) {
  const long target = std::max(0L, FileSize(raw)) + static_cast<long>(seconds * kBytesPerSecond);
  const auto give_up =
      std::chrono::steady_clock::now() + 10s + std::chrono::duration<double>(seconds);
  while (FileSize(raw) < target && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(2ms);
  }
}

// A mono or stereo tone: `hz` on the left (and on the only channel), `right_hz` on the right.
Samples Tone(int rate, int channels, double seconds, double hz, double right_hz, double amplitude) {
  Samples out;
  const auto frames = static_cast<std::size_t>(seconds * rate);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    out.push_back(static_cast<std::int16_t>(
        std::lround(32767 * amplitude * std::sin(2 * std::numbers::pi * hz * t))));
    if (channels == 2) {
      out.push_back(static_cast<std::int16_t>(
          std::lround(32767 * amplitude * std::sin(2 * std::numbers::pi * right_hz * t))));
    }
  }
  return out;
}

// The long cue that the cut-off cases interrupt: a 150 Hz square wave of +-3000, two seconds.
Samples LongCue() {
  Samples out;
  for (int i = 0; i < 2 * kRate; ++i) out.push_back((i / 147) % 2 ? 3000 : -3000);
  return out;
}

// The cue that interrupts it: values from 10000 up, which the long cue never takes, so the exact
// sample where one gives way to the other can be found.
Samples InterruptingCue() {
  Samples out;
  for (int i = 0; i < kRate * 3 / 10; ++i)
    out.push_back(static_cast<std::int16_t>(10000 + (i * 37) % 5000));
  return out;
}

// Mono 16-bit goes through SDL's float conversion on its way to stereo: allow a step or two.
bool Near(int heard, int expected) { return std::abs(heard - expected) <= 2; }

class CuePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "cue-player-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  fs::path Write(const std::string& name, const std::string& bytes) const {
    sound_test::WriteFile(dir_ / name, bytes);
    return dir_ / name;
  }
  fs::path WriteCue(const std::string& name, const Samples& mono) const {
    return Write(name, WavBytes(kRate, 1, 16, mono));
  }
  fs::path Raw() const { return dir_ / "heard.raw"; }

  // Runs `script` in a child, against a player whose device is SDL's disk driver writing Raw().
  // The child exits with 3 when the player found no device.
  ChildOutcome RunHeard(const std::function<void(SdlCuePlayer&)>& script) const {
    const fs::path raw = Raw();
    return RunInChild([&] {
      setenv("SDL_AUDIODRIVER", "disk", 1);
      setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
      unsetenv("SDL_DISKAUDIODELAY");
      SDL_LogSetOutputFunction(DropSdlLog, nullptr);
      SdlCuePlayer player;
      if (!player.HasDevice()) return 3;
      script(player);
      return 0;
    });
  }

  // What the disk driver wrote: 16-bit little-endian stereo, interleaved.
  Samples HeardInterleaved() const {
    const std::string bytes = sound_test::ReadFile(Raw());
    Samples out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const auto lo = static_cast<unsigned char>(bytes[i]);
      const auto hi = static_cast<unsigned char>(bytes[i + 1]);
      out.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8))));
    }
    return out;
  }
  std::vector<int> HeardLeft() const {
    const Samples both = HeardInterleaved();
    std::vector<int> left;
    for (std::size_t i = 0; i + 1 < both.size(); i += 2) left.push_back(both[i]);
    return left;
  }

  // Finds LongCue() at the start of what was heard. Returns where it starts and how many of its
  // samples were heard before something else (or silence) took over.
  static std::pair<std::size_t, std::size_t> FindLongCue(const std::vector<int>& left,
                                                         const Samples& long_cue) {
    const auto start = std::find_if(left.begin(), left.end(), [](int s) { return s != 0; });
    const auto first = static_cast<std::size_t>(start - left.begin());
    std::size_t heard = 0;
    while (first + heard < left.size() && heard < long_cue.size() &&
           Near(left[first + heard], long_cue[heard])) {
      ++heard;
    }
    return {first, heard};
  }

  fs::path dir_;
};

// --- The sound comes out, in the device's format ---------------------------------------------

struct SourceFormat {
  const char* name;
  int rate;
  int channels;
  int bits;
};

class CuePlayerFormatTest : public CuePlayerTest,
                            public ::testing::WithParamInterface<SourceFormat> {};

// A quarter second of 600 Hz (900 Hz on the right of a stereo file) must come out a quarter second
// long, at 600/900 Hz and at the level it was written: a file played without converting its rate,
// channels or sample format would come out too short, off pitch, swapped or as noise.
TEST_P(CuePlayerFormatTest, PlaysTheCueAtItsPitchLengthAndLevel) {
  const SourceFormat& format = GetParam();
  constexpr double kSeconds = 0.25;
  const fs::path cue =
      Write("tone.wav", WavBytes(format.rate, format.channels, format.bits,
                                 Tone(format.rate, format.channels, kSeconds, 600, 900, 0.5)));

  const ChildOutcome outcome = RunHeard([&](SdlCuePlayer& player) {
    player.Play(cue.string());
    WaitForAudio(Raw(), kSeconds + 0.25);
  });
  ASSERT_TRUE(outcome.ExitedWith(0)) << Describe(outcome);

  const Samples heard = HeardInterleaved();
  const double expected_right = format.channels == 2 ? 900 : 600;
  for (int channel = 0; channel < 2; ++channel) {
    SCOPED_TRACE(channel == 0 ? "left" : "right");
    const std::vector<double> x = sound_test::Channel(heard, 2, channel);
    const auto loud = [](double s) { return std::abs(s) > 0.02; };
    const auto begin = std::find_if(x.begin(), x.end(), loud);
    ASSERT_NE(begin, x.end()) << "silent";
    const auto end = std::find_if(x.rbegin(), x.rend(), loud).base();
    const auto first = static_cast<std::size_t>(begin - x.begin());
    const auto length = static_cast<std::size_t>(end - begin);

    EXPECT_NEAR(static_cast<double>(length) / kRate, kSeconds, 0.01);
    EXPECT_NEAR(sound_test::DominantFrequency(x, kRate, first, length),
                channel == 0 ? 600.0 : expected_right, 6.0);
    const double peak = std::abs(*std::max_element(
        begin, end, [](double a, double b) { return std::abs(a) < std::abs(b); }));
    EXPECT_NEAR(peak, 0.5, 0.03);
  }
}

INSTANTIATE_TEST_SUITE_P(SourceFormats, CuePlayerFormatTest,
                         ::testing::Values(SourceFormat{"mono_44k_16bit", 44100, 1, 16},
                                           SourceFormat{"stereo_44k_16bit", 44100, 2, 16},
                                           SourceFormat{"mono_22k_8bit", 22050, 1, 8},
                                           SourceFormat{"stereo_48k_16bit", 48000, 2, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The newest cue wins ---------------------------------------------------------------------

// The second cue, 100 ms into a two-second one, must follow the first without a gap, be heard
// whole, and leave nothing of the first cue's tail after it.
TEST_F(CuePlayerTest, NewestCueCutsOffThePlayingOne) {
  const Samples long_cue = LongCue();
  const Samples second = InterruptingCue();
  const fs::path first_path = WriteCue("long.wav", long_cue);
  const fs::path second_path = WriteCue("second.wav", second);

  const ChildOutcome outcome = RunHeard([&](SdlCuePlayer& player) {
    player.Play(first_path.string());
    WaitForAudio(Raw(), 0.1);  // about 100 ms of the first cue go out
    player.Play(second_path.string());
    WaitForAudio(Raw(), 0.3 + 0.3);
  });
  ASSERT_TRUE(outcome.ExitedWith(0)) << Describe(outcome);

  const std::vector<int> left = HeardLeft();
  const auto [first, heard_first] = FindLongCue(left, long_cue);
  ASSERT_GT(heard_first, 0u);
  ASSERT_LT(heard_first, long_cue.size()) << "the first cue played to its end";
  std::printf("[ info ] the first cue was cut after %.1f ms\n", 1000.0 * heard_first / kRate);

  const std::size_t switch_at = first + heard_first;
  ASSERT_GE(left.size(), switch_at + second.size()) << "the second cue was not heard to its end";
  std::size_t mismatches = 0;
  std::size_t first_mismatch = 0;
  for (std::size_t i = 0; i < second.size(); ++i) {
    if (!Near(left[switch_at + i], second[i]) && mismatches++ == 0) first_mismatch = i;
  }
  EXPECT_EQ(mismatches, 0u) << "the second cue differs from sample " << first_mismatch << ": heard "
                            << left[switch_at + first_mismatch] << ", expected "
                            << second[first_mismatch];

  const std::size_t after = switch_at + second.size();
  EXPECT_GE(left.size(), after + kRate / 10) << "too little was recorded after the second cue";
  const auto tail = std::find_if(left.begin() + static_cast<long>(after), left.end(),
                                 [](int s) { return s != 0; });
  EXPECT_EQ(tail, left.end()) << "something of the first cue came back after the second";
}

// --- Files that cannot be played --------------------------------------------------------------

struct Unplayable {
  const char* name;
  // Makes the file in `dir` and returns the path to hand to Play.
  std::string (*make)(const fs::path& dir);
};

// A good 0.2 s mono cue with the canonical 44-byte header, for the broken variants to start from.
std::string Valid() { return WavBytes(kRate, 1, 16, Tone(kRate, 1, 0.2, 440, 440, 0.5)); }

// Overwrites the 16-bit field at `at` (little-endian) of a valid file.
std::string Patched16(std::size_t at, std::uint16_t value) {
  std::string bytes = Valid();
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
  return bytes;
}

std::string Put(const fs::path& dir, const std::string& bytes) {
  sound_test::WriteFile(dir / "bad.wav", bytes);
  return (dir / "bad.wav").string();
}

const Unplayable kUnplayable[] = {
    {"missing_file", [](const fs::path& dir) { return (dir / "nothing-here.wav").string(); }},
    {"empty_path", [](const fs::path&) { return std::string(); }},
    {"a_folder",
     [](const fs::path& dir) {
       fs::create_directory(dir / "folder.wav");
       return (dir / "folder.wav").string();
     }},
    {"empty_file", [](const fs::path& dir) { return Put(dir, ""); }},
    {"text_file", [](const fs::path& dir) { return Put(dir, "this is not a sound\n"); }},
    {"random_bytes",
     [](const fs::path& dir) {
       std::string bytes;
       std::uint32_t x = 12345;
       for (int i = 0; i < 4096; ++i) {
         x = x * 1103515245u + 12345u;
         bytes.push_back(static_cast<char>(x >> 24));
       }
       return Put(dir, bytes);
     }},
    {"riff_without_format_chunk",
     [](const fs::path& dir) {
       const std::string valid = Valid();
       return Put(dir, valid.substr(0, 12) + valid.substr(36));  // drops "fmt " and its body
     }},
    {"cut_inside_the_header", [](const fs::path& dir) { return Put(dir, Valid().substr(0, 30)); }},
    {"header_without_samples", [](const fs::path& dir) { return Put(dir, Valid().substr(0, 44)); }},
    {"cut_halfway_through_the_samples",
     [](const fs::path& dir) {
       const std::string valid = Valid();
       return Put(dir, valid.substr(0, 44 + (valid.size() - 44) / 2 + 1));
     }},
    {"unknown_encoding", [](const fs::path& dir) { return Put(dir, Patched16(20, 0x0055)); }},
    {"zero_channels", [](const fs::path& dir) { return Put(dir, Patched16(22, 0)); }},
    {"zero_sample_rate",
     [](const fs::path& dir) {
       std::string bytes = Patched16(24, 0);
       bytes[26] = bytes[27] = 0;
       return Put(dir, bytes);
     }},
    {"sample_count_far_beyond_the_file",
     [](const fs::path& dir) {
       std::string bytes = Valid();
       bytes[40] = bytes[41] = bytes[42] = static_cast<char>(0xFF);
       bytes[43] = static_cast<char>(0x7F);
       return Put(dir, bytes);
     }},
    {"no_samples_at_all", [](const fs::path& dir) { return Put(dir, WavBytes(kRate, 1, 16, {})); }},
};

class CuePlayerUnplayableTest : public CuePlayerTest,
                                public ::testing::WithParamInterface<Unplayable> {};

// A file that cannot be played is still the newest call: it stops the cue that was playing and
// then plays nothing. The process must go on (no crash) and print nothing.
TEST_P(CuePlayerUnplayableTest, StopsTheCueAndPlaysNothing) {
  const Samples long_cue = LongCue();
  const fs::path long_path = WriteCue("long.wav", long_cue);
  const std::string bad = GetParam().make(dir_);

  const ChildOutcome outcome = RunHeard([&](SdlCuePlayer& player) {
    player.Play(long_path.string());
    WaitForAudio(Raw(), 0.1);  // about 100 ms of the first cue go out
    player.Play(bad);
    WaitForAudio(Raw(), 0.3);
  });
  ASSERT_TRUE(outcome.ExitedWith(0)) << Describe(outcome);
  EXPECT_EQ(outcome.output, "");

  const std::vector<int> left = HeardLeft();
  const auto [first, heard] = FindLongCue(left, long_cue);
  ASSERT_GT(heard, 0u) << "the long cue was not heard";
  EXPECT_LT(heard, long_cue.size()) << "the long cue played to its end";
  // The recording must run on well past the cut, or a cue that kept playing would look cut off
  // just because the process ended.
  const std::size_t cut = first + heard;
  EXPECT_GE(left.size(), cut + kRate * 15 / 100) << "too little was recorded after the cut";
  const auto noise =
      std::find_if(left.begin() + static_cast<long>(cut), left.end(), [](int s) { return s != 0; });
  EXPECT_EQ(noise, left.end()) << "sound after the cut, at sample " << (noise - left.begin());
}

INSTANTIATE_TEST_SUITE_P(BadFiles, CuePlayerUnplayableTest, ::testing::ValuesIn(kUnplayable),
                         [](const auto& info) { return std::string(info.param.name); });

// --- No sound device ---------------------------------------------------------------------------

struct NoDevice {
  const char* name;
  // Sets the environment up, in the child, so that no device can be opened.
  void (*arrange)(const fs::path& dir);
};

const NoDevice kNoDevice[] = {
    // SDL's audio subsystem does not start at all.
    {"unknown_driver",
     [](const fs::path&) { setenv("SDL_AUDIODRIVER", "volkarin-no-such-driver", 1); }},
    // The subsystem starts; opening the device fails.
    {"disk_file_cannot_be_created",
     [](const fs::path& dir) {
       setenv("SDL_AUDIODRIVER", "disk", 1);
       setenv("SDL_DISKAUDIOFILE", (dir / "no-such-folder" / "heard.raw").c_str(), 1);
     }},
    // ALSA on a machine without a sound card: it starts, fails to open "default", and would print
    // its complaints to stderr.
    {"alsa_without_a_sound_card",
     [](const fs::path& dir) {
       sound_test::WriteFile(dir / "empty-asound.conf", "");
       setenv("SDL_AUDIODRIVER", "alsa", 1);
       setenv("ALSA_CONFIG_PATH", (dir / "empty-asound.conf").c_str(), 1);
     }},
};

class CuePlayerNoDeviceTest : public CuePlayerTest,
                              public ::testing::WithParamInterface<NoDevice> {};

TEST_P(CuePlayerNoDeviceTest, ReportsNoDeviceAndPlaysQuietly) {
  const fs::path cue = WriteCue("cue.wav", InterruptingCue());
  const fs::path dir = dir_;
  const NoDevice& setup = GetParam();

  const ChildOutcome outcome = RunInChild([&] {
    setup.arrange(dir);
    SDL_LogSetOutputFunction(DropSdlLog, nullptr);
    SdlCuePlayer player;
    if (player.HasDevice()) return 10;
    player.Play(cue.string());
    player.Play((dir / "missing.wav").string());
    player.Play(cue.string());
    return 0;
  });
  EXPECT_TRUE(outcome.ExitedWith(0)) << Describe(outcome);
  EXPECT_EQ(outcome.output, "");
}

INSTANTIATE_TEST_SUITE_P(Setups, CuePlayerNoDeviceTest, ::testing::ValuesIn(kNoDevice),
                         [](const auto& info) { return std::string(info.param.name); });

// --- How soon a cue starts -------------------------------------------------------------------

// Measures, and prints, the time from Play() to the cue's first sample leaving the mixer. The
// disk driver's file is written through a stdio buffer, so the file size is polled and each growth
// to N bytes marks the moment the mixer produced the buffer starting at byte N; a sample's time is
// read off the nearest such mark before it. Nothing here is held against a time limit (the figures
// are for the benchmark report, and a busy machine stretches them); what must hold is that every
// call was heard, once.
TEST_F(CuePlayerTest, MeasuresTheDelayFromCallToFirstSample) {
  constexpr int kRounds = 10;
  Samples blip;  // 40 ms of 1 kHz starting at its crest, so its very first sample is loud
  for (int i = 0; i < kRate / 25; ++i) {
    blip.push_back(static_cast<std::int16_t>(
        std::lround(16000 * std::cos(2 * std::numbers::pi * 1000.0 * i / kRate))));
  }
  const fs::path cue = WriteCue("blip.wav", blip);
  const fs::path log_path = dir_ / "timing.txt";

  const ChildOutcome outcome = RunHeard([&](SdlCuePlayer& player) {
    using Clock = std::chrono::steady_clock;
    const auto origin = Clock::now();
    const auto micros = [&](Clock::time_point t) {
      return std::chrono::duration_cast<std::chrono::microseconds>(t - origin).count();
    };
    std::ostringstream log;
    std::atomic<bool> stop{false};
    std::vector<std::pair<long long, long>> growth;
    std::thread watcher([&] {
      long last = -1;
      while (!stop) {
        const long size = FileSize(Raw());
        if (size != last) {
          growth.emplace_back(micros(Clock::now()), size);
          last = size;
        }
        std::this_thread::sleep_for(200us);
      }
    });
    WaitForAudio(Raw(), 0.2);  // let the device settle into its rhythm
    for (int round = 0; round < kRounds; ++round) {
      // Waiting on the file leaves us just after a buffer went out; step the call through the
      // mixer's 11.6 ms cycle so the rounds see it at different points, as a player's clicks do.
      std::this_thread::sleep_for(std::chrono::microseconds(1150 * round));
      const auto called = Clock::now();
      player.Play(cue.string());
      const auto returned = Clock::now();
      log << "call " << micros(called) << ' ' << micros(returned) << '\n';
      WaitForAudio(Raw(), 0.15);
    }
    WaitForAudio(Raw(), 0.1);
    stop = true;
    watcher.join();
    for (const auto& [when, size] : growth) log << "grow " << when << ' ' << size << '\n';
    std::ofstream(log_path) << log.str();
  });
  ASSERT_TRUE(outcome.ExitedWith(0)) << Describe(outcome);

  std::vector<std::pair<long long, long long>> calls;  // microseconds: called, returned
  std::vector<std::pair<long long, long>> growth;      // microseconds, file size
  std::istringstream log(sound_test::ReadFile(log_path));
  std::string kind;
  long long a = 0;
  long long b = 0;
  while (log >> kind >> a >> b) {
    if (kind == "call") calls.emplace_back(a, b);
    if (kind == "grow" && b > 0) growth.emplace_back(a, static_cast<long>(b));
  }
  ASSERT_EQ(calls.size(), static_cast<std::size_t>(kRounds));
  ASSERT_GE(growth.size(), 10u) << "the output file hardly grew";

  // When the mixer produced a byte: the nearest growth mark at or before it, plus the time the
  // bytes in between take to play.
  const auto time_of = [&](double byte) {
    auto mark = std::upper_bound(growth.begin(), growth.end(), byte,
                                 [](double v, const auto& g) { return v < g.second; });
    if (mark != growth.begin()) --mark;
    return static_cast<double>(mark->first) + (byte - mark->second) / kBytesPerSecond * 1e6;
  };

  // The blips come out as separate bursts, one per call and in the same order.
  const std::vector<int> left = HeardLeft();
  std::vector<std::size_t> bursts;
  std::size_t quiet = kRate;  // samples of silence since the last sound
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (left[i] == 0) {
      ++quiet;
      continue;
    }
    if (quiet >= kRate / 100) bursts.push_back(i);
    quiet = 0;
  }
  ASSERT_EQ(bursts.size(), calls.size())
      << "every blip should be heard once, apart from the others";

  std::vector<double> delays_ms;
  std::vector<double> call_us;
  for (std::size_t k = 0; k < calls.size(); ++k) {
    const auto [called, returned] = calls[k];
    delays_ms.push_back(
        (time_of(static_cast<double>(bursts[k]) * 4) - static_cast<double>(called)) / 1000.0);
    call_us.push_back(static_cast<double>(returned - called));
  }
  std::sort(delays_ms.begin(), delays_ms.end());
  std::sort(call_us.begin(), call_us.end());
  std::printf("[ info ] call to first sample: median %.1f ms, worst %.1f ms over %d cues\n",
              delays_ms[delays_ms.size() / 2], delays_ms.back(), kRounds);
  std::printf("[ info ] Play() returned after: median %.0f us, worst %.0f us\n",
              call_us[call_us.size() / 2], call_us.back());
  RecordProperty("call_to_first_sample_median_ms", std::to_string(delays_ms[delays_ms.size() / 2]));
  RecordProperty("call_to_first_sample_worst_ms", std::to_string(delays_ms.back()));
}

}  // namespace

namespace {

// --- The device closes while the game is quiet -----------------------------------------------

int ThreadCount() {
  std::error_code error;
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/task", error)) {
    (void)entry;
    ++count;
  }
  return count;
}

// Threads come and go a moment after the call that starts or joins them, later still on a busy
// machine: the count must reach `n` within a short patience.
bool ThreadCountBecomes(int n) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (ThreadCount() != n) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The device must not close under a cue that still plays, must take its mixer thread with it
// when it closes, and must open again for the next cue, which is then heard whole. A file that
// cannot be played has nothing to stop while the device is closed, and must not open it.
TEST_F(CuePlayerTest, ClosesOnlyWhenQuietAndOpensAgainForTheNextCue) {
  const Samples long_cue = LongCue();
  const Samples second = InterruptingCue();
  const fs::path long_path = WriteCue("long.wav", long_cue);
  const fs::path second_path = WriteCue("second.wav", second);
  const fs::path first_session = dir_ / "first-session.raw";

  const ChildOutcome outcome = RunHeard([&](SdlCuePlayer& player) {
    if (!ThreadCountBecomes(2)) return 10;  // this thread and the mixer's
    player.Play(long_path.string());
    WaitForAudio(Raw(), 0.5);
    if (player.CloseWhenQuiet() || !player.DeviceOpen()) return 11;  // 1.5 s of the cue are left
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    while (!player.CloseWhenQuiet()) {
      if (std::chrono::steady_clock::now() > give_up) return 12;
      std::this_thread::sleep_for(10ms);
    }
    if (player.DeviceOpen() || !ThreadCountBecomes(1)) return 13;
    fs::copy_file(Raw(), first_session);  // the next opening starts the file afresh
    player.Play((dir_ / "nothing-here.wav").string());
    if (player.DeviceOpen()) return 14;
    player.Play(second_path.string());
    if (!player.DeviceOpen() || !ThreadCountBecomes(2)) return 15;
    WaitForAudio(Raw(), 0.3 + 0.2);
    return 0;
  });
  ASSERT_TRUE(outcome.ExitedWith(0)) << Describe(outcome)
                                     << " (10 no mixer thread, 11 closed under a playing cue, 12 never closed, "
                                        "13 closed but the thread runs on, 14 a bad file opened it, 15 not "
                                        "opened again)";

  // The first opening: the long cue, heard to its very end before the device closed.
  const std::string first_bytes = sound_test::ReadFile(first_session);
  std::vector<int> first_left;
  for (std::size_t i = 0; i + 3 < first_bytes.size(); i += 4) {
    const auto lo = static_cast<unsigned char>(first_bytes[i]);
    const auto hi = static_cast<unsigned char>(first_bytes[i + 1]);
    first_left.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8))));
  }
  const auto [start, heard] = FindLongCue(first_left, long_cue);
  EXPECT_EQ(heard, long_cue.size()) << "the long cue was cut after " << heard << " samples";
  const auto after = std::find_if(first_left.begin() + static_cast<long>(start + heard), first_left.end(),
                                  [](int s) { return s != 0; });
  EXPECT_EQ(after, first_left.end());

  // The second opening: the second cue, whole.
  const std::vector<int> left = HeardLeft();
  const auto begin = std::find_if(left.begin(), left.end(), [](int s) { return s != 0; });
  ASSERT_NE(begin, left.end()) << "the cue after the reopening was not heard";
  const auto first = static_cast<std::size_t>(begin - left.begin());
  ASSERT_GE(left.size(), first + second.size());
  for (std::size_t i = 0; i < second.size(); ++i) {
    ASSERT_TRUE(Near(left[first + i], second[i])) << "sample " << i;
  }
}

// Measures, and prints, the time from Play() to the cue's first sample when the call has to open
// the device first, as every cue after a quiet spell does. As with the open device, the figures
// are for the report and nothing is held against a time limit; every call must be heard.
TEST_F(CuePlayerTest, MeasuresTheDelayOfACueThatOpensTheDevice) {
  constexpr int kRounds = 8;
  Samples blip;
  for (int i = 0; i < kRate / 25; ++i) {
    blip.push_back(static_cast<std::int16_t>(std::lround(16000 * std::cos(2 * std::numbers::pi * 1000.0 * i / kRate))));
  }
  const fs::path cue = WriteCue("blip.wav", blip);
  const fs::path log_path = dir_ / "timing.txt";

  const ChildOutcome outcome = RunHeard([&](SdlCuePlayer& player) {
    using Clock = std::chrono::steady_clock;
    std::ostringstream log;
    for (int round = 0; round < kRounds; ++round) {
      while (!player.CloseWhenQuiet()) std::this_thread::sleep_for(5ms);
      std::this_thread::sleep_for(std::chrono::microseconds(1300 * round));
      std::vector<std::pair<double, long>> growth;  // ms after the call, file size
      const auto called = Clock::now();
      player.Play(cue.string());
      const double returned_ms = std::chrono::duration<double, std::milli>(Clock::now() - called).count();
      // The file was started afresh by this opening; follow it until the blip is well past.
      long last = -1;
      while (std::chrono::duration<double>(Clock::now() - called).count() < 0.25) {
        const long size = FileSize(Raw());
        if (size != last) {
          growth.emplace_back(std::chrono::duration<double, std::milli>(Clock::now() - called).count(), size);
          last = size;
        }
        std::this_thread::sleep_for(200us);
      }
      // The first loud sample, and when the mixer produced it: read off the first growth mark
      // at or beyond it, less the time the bytes in between take to play.
      const std::string bytes = sound_test::ReadFile(Raw());
      long loud = -1;
      for (std::size_t i = 0; i + 1 < bytes.size(); i += 4) {
        const auto lo = static_cast<unsigned char>(bytes[i]);
        const auto hi = static_cast<unsigned char>(bytes[i + 1]);
        if (std::abs(static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)))) > 1000) {
          loud = static_cast<long>(i);
          break;
        }
      }
      double at_ms = 0;
      bool heard = false;
      for (const auto& [when, size] : growth) {
        if (loud >= 0 && size > loud) {
          at_ms = when - static_cast<double>(size - loud) / kBytesPerSecond * 1000.0;
          heard = true;
          break;
        }
      }
      log << heard << ' ' << at_ms << ' ' << returned_ms << '\n';
    }
    std::ofstream(log_path) << log.str();
  });
  ASSERT_TRUE(outcome.ExitedWith(0)) << Describe(outcome);

  std::vector<double> delays;
  std::vector<double> calls;
  std::istringstream log(sound_test::ReadFile(log_path));
  int heard = 0;
  double at = 0;
  double returned = 0;
  while (log >> heard >> at >> returned) {
    EXPECT_EQ(heard, 1) << "a cue that opened the device was not heard";
    delays.push_back(at);
    calls.push_back(returned);
  }
  ASSERT_EQ(delays.size(), static_cast<std::size_t>(kRounds));
  std::sort(delays.begin(), delays.end());
  std::sort(calls.begin(), calls.end());
  std::printf("[ info ] call to first sample, opening the device: median %.1f ms, worst %.1f ms over %d cues\n",
              delays[delays.size() / 2], delays.back(), kRounds);
  std::printf("[ info ] Play() that opened the device returned after: median %.1f ms, worst %.1f ms\n",
              calls[calls.size() / 2], calls.back());
  RecordProperty("reopen_call_to_first_sample_median_ms", std::to_string(delays[delays.size() / 2]));
  RecordProperty("reopen_call_to_first_sample_worst_ms", std::to_string(delays.back()));
}

}  // namespace
