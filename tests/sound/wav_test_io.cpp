/*
 * Reads and writes small WAV files as byte strings held in memory. ReadWav loads a file through
 * ReadFile, walks its chunks and decodes PCM to 16-bit samples; WavBytes builds the reverse, ready
 * for WriteFile. Le and PutLe handle the little-endian fields for both. Channel then picks one
 * channel out of the interleaved samples as doubles.
 */
#include "wav_test_io.h"

#include <fstream>
#include <iterator>

namespace sound_test {
namespace {

// Reads from the highest byte down: 44 AC 00 00 gives 0xAC44, or 44100. The caller must make sure
// `width` bytes exist at `at`.
std::uint32_t Le(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) {
    // Without the unsigned cast, a byte of 0x80 or more could be sign-extended and spoil the
    // higher bits.
    v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return v;
}

void PutLe(std::string& out, std::uint32_t v, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::optional<WavData> ReadWav(const std::filesystem::path& path) {
  // An unreadable file comes back empty and fails the length check.
  const std::string bytes = ReadFile(path);
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    return std::nullopt;
  }
  WavData wav;
  bool have_format = false;
  std::optional<std::string> data;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string id = bytes.substr(at, 4);
    const std::size_t size = Le(bytes, at + 4, 4);
    const std::size_t body = at + 8;
    // Subtracting is sound because the loop condition guarantees body <= bytes.size().
    if (size > bytes.size() - body) return std::nullopt;  // a chunk that runs off the end
    if (id == "fmt " && size >= 16) {
      wav.format_tag = static_cast<int>(Le(bytes, body, 2));
      wav.channels = static_cast<int>(Le(bytes, body + 2, 2));
      wav.rate = static_cast<int>(Le(bytes, body + 4, 4));
      wav.bits = static_cast<int>(Le(bytes, body + 14, 2));
      have_format = true;
    } else if (id == "data") {
      data = bytes.substr(body, size);
    }
    at = body + size + (size & 1);  // chunks are padded to an even length
  }
  // Decoding waits until here, so the two chunks may come in either order.
  if (!have_format || !data) return std::nullopt;

  // Other formats still return their header fields, but with no samples added.
  if (wav.format_tag == 1 && wav.bits == 16) {
    for (std::size_t i = 0; i + 1 < data->size(); i += 2) {
      wav.samples.push_back(static_cast<std::int16_t>(Le(*data, i, 2)));
    }
  } else if (wav.format_tag == 1 && wav.bits == 8) {
    for (char c : *data) {
      // Unsigned bytes centred on 128 become signed: 0 gives -32768, 128 gives 0, 255 gives 32512.
      wav.samples.push_back(static_cast<std::int16_t>((static_cast<unsigned char>(c) - 128) * 256));
    }
  }
  return wav;
}

std::string WavBytes(int rate, int channels, int bits, const std::vector<std::int16_t>& samples) {
  const int sample_bytes = bits / 8;
  std::string data;
  for (std::int16_t s : samples) {
    if (bits == 8) {
      // Keeps the high byte only, so 300 is stored as 129 and read back as 256.
      data.push_back(static_cast<char>((s >> 8) + 128));
    } else {
      PutLe(data, static_cast<std::uint16_t>(s), 2);
    }
  }
  std::string out = "RIFF";
  // 36 is the header after this field: 4 for WAVE, 24 for the format chunk, 8 for the data chunk's
  // id and size.
  PutLe(out, static_cast<std::uint32_t>(36 + data.size()), 4);
  out += "WAVEfmt ";
  PutLe(out, 16, 4);
  PutLe(out, 1, 2);
  PutLe(out, static_cast<std::uint32_t>(channels), 2);
  PutLe(out, static_cast<std::uint32_t>(rate), 4);
  PutLe(out, static_cast<std::uint32_t>(rate * channels * sample_bytes), 4);
  PutLe(out, static_cast<std::uint32_t>(channels * sample_bytes), 2);
  PutLe(out, static_cast<std::uint32_t>(bits), 2);
  out += "data";
  PutLe(out, static_cast<std::uint32_t>(data.size()), 4);
  return out + data;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<double> Channel(const std::vector<std::int16_t>& interleaved, int channels,
                            int channel) {
  std::vector<double> out;
  // A step of zero would divide by zero below and keep the loop from advancing.
  if (channels <= 0) return out;
  out.reserve(interleaved.size() / static_cast<std::size_t>(channels));
  for (std::size_t i = static_cast<std::size_t>(channel); i < interleaved.size();
       i += static_cast<std::size_t>(channels)) {
    // Scales to -1 up to just under 1, the range Analyse expects.
    out.push_back(interleaved[i] / 32768.0);
  }
  return out;
}

}  // namespace sound_test
