// ISO 8601 times as the command line takes them: 2027-01-31T18:00:00+09:00 (or Z).
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace vkc {

/// The instant, or nullopt for anything that is not a complete date, time and offset.
std::optional<std::chrono::system_clock::time_point> ParseIsoTime(const std::string& text);

}  // namespace vkc
