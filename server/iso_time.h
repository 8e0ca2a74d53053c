// Times as the command line takes them: ISO 8601 with an offset (2027-01-31T18:00:00+09:00, or
// Z), and the forms a teacher writes, read in the machine's time zone: 2026-12-25,
// "2026-12-25 18:00", "12/25 18:00", "12/25".
//
// Every instant of a period is whole seconds (sys_seconds), from the parse through the kept
// setting to the check of an entry: nanoseconds in 64 bits end in 2262, and a teacher's "no end"
// is often 9999-12-31. Every year 0000–9999 is held, and the day after the last (a period that
// closes at the end of 9999-12-31 closes at +10000-01-01, written with five digits).
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace vkc {

/// The instant, or nullopt for anything that is not a complete date, time and offset. The year
/// has four digits, or five for the one instant past 9999 a closing day can reach; the offset may
/// carry seconds (+09:18:59), as the zones' first offsets in history do.
std::optional<std::chrono::sys_seconds> ParseIsoTime(const std::string& text);

/// Which end of a period a time is for: a day given alone means its first minute for the
/// opening and the first minute of the next day for the closing (entries are taken until the
/// next day begins).
enum class PeriodEdge { kOpens, kCloses };

struct PeriodTime {
  std::chrono::sys_seconds at;
  std::string iso;  // the same instant in ISO 8601 with the offset it falls in, e.g. 2026-12-25T18:00:00+09:00
};

/// `text` in any of the forms above, local ones in the time zone of TZ (the machine's when
/// unset). A day alone is the first minute that exists on it: where the clock skips midnight
/// that is 01:00. A month and day without a year fall in the year that puts that calendar day
/// nearest to today's local date, so in December "1/10" is next January and on January 3rd
/// "12/28" is last December. nullopt for anything else, with the reason in the organiser's
/// language in `why` (a day the year chosen lacks, a minute the clock skips, or not a time).
std::optional<PeriodTime> ParsePeriodTime(const std::string& text, PeriodEdge edge,
                                          std::chrono::system_clock::time_point now, std::string* why = nullptr);

/// `at` in ISO 8601 with the local offset it falls in (ParseIsoTime reads it back exactly).
std::string LocalIso(std::chrono::sys_seconds at);

}  // namespace vkc
