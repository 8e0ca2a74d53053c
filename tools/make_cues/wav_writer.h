// Writes 16-bit PCM WAV files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cues {

/// Writes `samples` (mono, 16-bit) at `rate` Hz as a canonical 44-byte-header WAV file.
/// Returns false when the file cannot be written.
bool WriteWav16(const std::string& path, int rate, const std::vector<std::int16_t>& samples);

}  // namespace cues
