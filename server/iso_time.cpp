#include "server/iso_time.h"

#include <time.h>

#include <cstdio>
#include <regex>

namespace vkc {
namespace {

using std::chrono::system_clock;

// The instant of a local wall-clock time, or nullopt for a day that does not exist (2/30) or a
// minute the clock skips (a daylight-saving gap: mktime moves it, and we refuse rather than guess).
std::optional<system_clock::time_point> FromLocal(int year, int month, int day, int hour, int minute) {
  const std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                        std::chrono::day{static_cast<unsigned>(day)}};
  if (!ymd.ok() || hour > 23 || minute > 59) return std::nullopt;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  const std::time_t t = ::mktime(&tm);
  if (t == static_cast<std::time_t>(-1) || tm.tm_hour != hour || tm.tm_min != minute) return std::nullopt;
  return system_clock::from_time_t(t);
}

}  // namespace

std::optional<system_clock::time_point> ParseIsoTime(const std::string& text) {
  // The offset is required: a contest's opening must not move with the server's time zone.
  static const std::regex pattern(R"((\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2}))?(Z|([+-])(\d{2}):?(\d{2})))");
  std::smatch m;
  if (!std::regex_match(text, m, pattern)) return std::nullopt;
  using namespace std::chrono;
  const year_month_day day{year{std::stoi(m[1])}, month{static_cast<unsigned>(std::stoi(m[2]))},
                           std::chrono::day{static_cast<unsigned>(std::stoi(m[3]))}};
  if (!day.ok()) return std::nullopt;
  const int h = std::stoi(m[4]);
  const int mi = std::stoi(m[5]);
  const int s = m[6].matched ? std::stoi(m[6]) : 0;
  if (h > 23 || mi > 59 || s > 59) return std::nullopt;
  auto t = sys_days(day) + hours(h) + minutes(mi) + seconds(s);
  if (m[7] != "Z") {
    const int oh = std::stoi(m[9]);
    const int om = std::stoi(m[10]);
    if (oh > 23 || om > 59) return std::nullopt;
    const auto offset = hours(oh) + minutes(om);
    t = m[8] == "+" ? t - offset : t + offset;
  }
  return time_point_cast<system_clock::duration>(t);
}

std::string LocalIso(system_clock::time_point at) {
  const std::time_t t = system_clock::to_time_t(at);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &tm);
  // %z is +0900; ISO 8601 as the rest of the server writes it has +09:00.
  const std::string iso = text;
  return iso.substr(0, iso.size() - 2) + ":" + iso.substr(iso.size() - 2);
}

std::optional<PeriodTime> ParsePeriodTime(const std::string& text, PeriodEdge edge, system_clock::time_point now) {
  if (const auto exact = ParseIsoTime(text)) return PeriodTime{*exact, text};
  static const std::regex full(R"((\d{4})-(\d{1,2})-(\d{1,2})(?:[ T](\d{1,2}):(\d{2}))?)");
  static const std::regex short_form(R"((\d{1,2})/(\d{1,2})(?: (\d{1,2}):(\d{2}))?)");
  std::smatch m;
  int year = 0;
  int month = 0;
  int day = 0;
  bool with_year = true;
  if (std::regex_match(text, m, full)) {
    year = std::stoi(m[1]);
    month = std::stoi(m[2]);
    day = std::stoi(m[3]);
  } else if (std::regex_match(text, m, short_form)) {
    month = std::stoi(m[1]);
    day = std::stoi(m[2]);
    with_year = false;
  } else {
    return std::nullopt;
  }
  const bool day_only = !m[with_year ? 4 : 3].matched;
  const int hour = day_only ? 0 : std::stoi(m[with_year ? 4 : 3]);
  const int minute = day_only ? 0 : std::stoi(m[with_year ? 5 : 4]);
  const auto at_year = [&](int y) -> std::optional<system_clock::time_point> {
    auto start = FromLocal(y, month, day, hour, minute);
    if (!start || !day_only || edge == PeriodEdge::kOpens) return start;
    // The end of the day is the start of the next one (days are not all 24 hours long).
    const auto next = std::chrono::sys_days(std::chrono::year_month_day{
                          std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(month)},
                          std::chrono::day{static_cast<unsigned>(day)}}) +
                      std::chrono::days{1};
    const std::chrono::year_month_day n{next};
    return FromLocal(static_cast<int>(n.year()), static_cast<int>(static_cast<unsigned>(n.month())),
                     static_cast<int>(static_cast<unsigned>(n.day())), 0, 0);
  };
  std::optional<system_clock::time_point> at;
  if (with_year) {
    at = at_year(year);
  } else {
    std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    const int this_year = tm.tm_year + 1900;
    for (const int y : {this_year, this_year + 1, this_year - 1}) {
      const auto candidate = at_year(y);
      if (!candidate) continue;
      const auto distance = [&](system_clock::time_point p) { return p > now ? p - now : now - p; };
      if (!at || distance(*candidate) < distance(*at)) at = candidate;
    }
  }
  if (!at) return std::nullopt;
  return PeriodTime{*at, LocalIso(*at)};
}

}  // namespace vkc
