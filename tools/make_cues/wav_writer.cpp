/*
 * Builds a complete mono WAV in memory, header first and then samples, and writes it to disk in
 * one call; the Put helpers fix the byte order of its numbers.
 */
#include "wav_writer.h"

#include <fstream>

namespace cues {
namespace {

// WAV is little-endian whatever the machine: write every field byte by byte.
void Put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

bool WriteWav16(const std::string& path, int rate, const std::vector<std::int16_t>& samples) {
  constexpr std::uint32_t kChannels = 1;
  constexpr std::uint32_t kBytesPerSample = 2;
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * kBytesPerSample);
  const auto sample_rate = static_cast<std::uint32_t>(rate);

  std::string out;
  out.reserve(44 + data_bytes);
  out += "RIFF";
  // Counts what follows this field: 44 header bytes less the first 8, plus the samples. 100
  // samples give 200 data bytes and 236 here.
  Put32(out, 36 + data_bytes);
  out += "WAVE";
  out += "fmt ";
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, kChannels);
  Put32(out, sample_rate);
  Put32(out, sample_rate * kChannels * kBytesPerSample);
  Put16(out, kChannels * kBytesPerSample);
  Put16(out, 16);
  out += "data";
  Put32(out, data_bytes);
  for (std::int16_t s : samples) Put16(out, static_cast<std::uint16_t>(s));

  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  // Closing flushes the stream's buffer, so the test below also catches a write that fails late.
  file.close();
  return static_cast<bool>(file);
}

}  // namespace cues
