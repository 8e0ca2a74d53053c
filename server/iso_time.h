// Times as the command line takes them: ISO 8601 with an offset (2027-01-31T18:00:00+09:00, or
// Z), and the forms a teacher writes, read in the machine's time zone: 2026-12-25,
// "2026-12-25 18:00", "12/25 18:00", "12/25".
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace vkc {

/// The instant, or nullopt for anything that is not a complete date, time and offset.
std::optional<std::chrono::system_clock::time_point> ParseIsoTime(const std::string& text);

/// Which end of a period a time is for: a day given alone means its first moment for the
/// opening and its last for the closing (entries are taken until the next day begins).
enum class PeriodEdge { kOpens, kCloses };

struct PeriodTime {
  std::chrono::system_clock::time_point at;
  std::string iso;  // the same instant in ISO 8601 with the offset it falls in, e.g. 2026-12-25T18:00:00+09:00
};

/// `text` in any of the forms above, local ones in the time zone of TZ (the machine's when
/// unset). A month and day without a year fall in the year that puts them nearest to `now`,
/// so in December "1/10" is next January. nullopt for anything else.
std::optional<PeriodTime> ParsePeriodTime(const std::string& text, PeriodEdge edge,
                                          std::chrono::system_clock::time_point now);

/// `at` in ISO 8601 with the local offset it falls in.
std::string LocalIso(std::chrono::system_clock::time_point at);

}  // namespace vkc
