// Reading and writing WAV files in the sound tests. Deliberately separate from the cue tool's own
// writer, so a fault in one is not hidden by the same fault in the other.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sound_test {

/// What a WAV file holds. `samples` is filled (interleaved) only for 8- and 16-bit PCM, scaled to
/// 16-bit values.
struct WavData {
  int format_tag = 0;
  int channels = 0;
  int rate = 0;
  int bits = 0;
  std::vector<std::int16_t> samples;

  std::size_t Frames() const { return channels > 0 ? samples.size() / channels : 0; }
  double Seconds() const { return rate > 0 ? static_cast<double>(Frames()) / rate : 0.0; }
};

/// Parses a RIFF/WAVE file; nullopt when it is not one or misses its "fmt " or "data" chunk.
std::optional<WavData> ReadWav(const std::filesystem::path& path);

/// The bytes of a PCM WAV file. `bits` is 8 (unsigned on disk) or 16; `samples` are 16-bit values,
/// interleaved, and are scaled down for 8-bit files.
std::string WavBytes(int rate, int channels, int bits, const std::vector<std::int16_t>& samples);

/// Writes `bytes` to `path` as they are.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

/// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

/// Channel `channel` of interleaved samples, as values in -1..1.
std::vector<double> Channel(const std::vector<std::int16_t>& interleaved, int channels,
                            int channel);

}  // namespace sound_test
