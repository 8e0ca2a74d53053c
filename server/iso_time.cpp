#include "server/iso_time.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <regex>

#include "server/messages.h"

namespace vkc {
namespace {

using std::chrono::sys_days;
using std::chrono::sys_seconds;
using std::chrono::year_month_day;

year_month_day Ymd(int year, int month, int day) {
  return year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                        std::chrono::day{static_cast<unsigned>(day)}};
}

// The instant of a local wall-clock time, or nullopt for a day that does not exist (2/30) or a
// minute the clock skips (a daylight-saving gap: mktime moves it, and we refuse rather than guess).
// time_t is 64 bits here and mktime reads the proleptic calendar, so every year 0000-9999 works.
std::optional<sys_seconds> FromLocal(const year_month_day& ymd, int hour, int minute) {
  if (!ymd.ok() || hour > 23 || minute > 59) return std::nullopt;
  std::tm tm{};
  tm.tm_year = static_cast<int>(ymd.year()) - 1900;
  tm.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
  tm.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  const int wanted_year = tm.tm_year;
  const int wanted_mon = tm.tm_mon;
  const int wanted_mday = tm.tm_mday;
  const std::time_t t = ::mktime(&tm);
  // -1 is also 1969-12-31T23:59:59Z, a second no minute of ours lands on.
  if (t == static_cast<std::time_t>(-1) || tm.tm_year != wanted_year || tm.tm_mon != wanted_mon ||
      tm.tm_mday != wanted_mday || tm.tm_hour != hour || tm.tm_min != minute) {
    return std::nullopt;
  }
  return sys_seconds(std::chrono::seconds(t));
}

// The first minute that exists on a local day: 00:00, or later where the clock skips midnight
// (01:00 in Chile, Paraguay, Lebanon, Egypt or Cuba on their change days). nullopt when no
// minute of it happens at all (a day a zone jumped over, as Samoa did).
std::optional<sys_seconds> FirstMinuteOf(const year_month_day& ymd) {
  for (int minute = 0; minute < 24 * 60; ++minute) {
    if (const auto at = FromLocal(ymd, minute / 60, minute % 60)) return at;
  }
  return std::nullopt;
}

}  // namespace

std::optional<sys_seconds> ParseIsoTime(const std::string& text) {
  // The offset is required: a contest's opening must not move with the server's time zone.
  static const std::regex pattern(
      R"((\d{4}|\+\d{5})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2}))?(Z|([+-])(\d{2}):?(\d{2})(?::(\d{2}))?))");
  std::smatch m;
  if (!std::regex_match(text, m, pattern)) return std::nullopt;
  using namespace std::chrono;
  const year_month_day day = Ymd(std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]));
  if (!day.ok()) return std::nullopt;
  const int h = std::stoi(m[4]);
  const int mi = std::stoi(m[5]);
  const int s = m[6].matched ? std::stoi(m[6]) : 0;
  if (h > 23 || mi > 59 || s > 59) return std::nullopt;
  sys_seconds t = sys_days(day) + hours(h) + minutes(mi) + seconds(s);
  if (m[7] != "Z") {
    const int oh = std::stoi(m[9]);
    const int om = std::stoi(m[10]);
    const int os = m[11].matched ? std::stoi(m[11]) : 0;
    if (oh > 23 || om > 59 || os > 59) return std::nullopt;
    const seconds offset = hours(oh) + minutes(om) + seconds(os);
    t = m[8] == "+" ? t - offset : t + offset;
  }
  return t;
}

std::string LocalIso(sys_seconds at) {
  const std::time_t t = static_cast<std::time_t>(at.time_since_epoch().count());
  std::tm tm{};
  ::localtime_r(&t, &tm);
  const long year = static_cast<long>(tm.tm_year) + 1900;
  const long offset = tm.tm_gmtoff;
  const long size = std::labs(offset);
  char text[64];
  // Four digits as ISO 8601 has them (0001, not 1); past 9999 the expanded form with its sign.
  std::snprintf(
      text, sizeof text,
      year > 9999 ? "+%05ld-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld" : "%04ld-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
      year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, offset < 0 ? '-' : '+', size / 3600,
      size / 60 % 60);
  std::string iso = text;
  // A zone's first offset (its local mean time) has seconds: written, so the text reads back as
  // the very instant that is enforced.
  if (size % 60 != 0) {
    std::snprintf(text, sizeof text, ":%02ld", size % 60);
    iso += text;
  }
  return iso;
}

std::optional<PeriodTime> ParsePeriodTime(const std::string& text, PeriodEdge edge,
                                          std::chrono::system_clock::time_point now, std::string* why) {
  const auto refuse = [why](std::string reason) -> std::optional<PeriodTime> {
    if (why != nullptr) *why = std::move(reason);
    return std::nullopt;
  };
  if (const auto exact = ParseIsoTime(text)) return PeriodTime{*exact, text};
  static const std::regex full(R"((\d{4})-(\d{1,2})-(\d{1,2})(?:[ T](\d{1,2}):(\d{2}))?)");
  static const std::regex short_form(R"((\d{1,2})/(\d{1,2})(?: (\d{1,2}):(\d{2}))?)");
  std::smatch m;
  int year = 0;
  bool with_year = true;
  if (std::regex_match(text, m, full)) {
    year = std::stoi(m[1]);
  } else if (std::regex_match(text, m, short_form)) {
    with_year = false;
  } else {
    return refuse("");
  }
  const int first = with_year ? 2 : 1;
  const int month = std::stoi(m[first]);
  const int day = std::stoi(m[first + 1]);
  const bool day_only = !m[first + 2].matched;
  const int hour = day_only ? 0 : std::stoi(m[first + 2]);
  const int minute = day_only ? 0 : std::stoi(m[first + 3]);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59) return refuse("");

  if (!with_year) {
    // The year whose month/day is the calendar day nearest today's local date: chosen on days
    // alone, before any minute is looked at, so a skipped midnight never moves it. A day the
    // year lacks (2/29) is measured as where it would fall, then refused below.
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    const int this_year = tm.tm_year + 1900;
    const sys_days today = sys_days(Ymd(this_year, tm.tm_mon + 1, tm.tm_mday));
    const auto distance = [&](int y) {
      const auto meant = sys_days(Ymd(y, month, 1)) + std::chrono::days(day - 1);
      return meant > today ? meant - today : today - meant;
    };
    year = this_year;
    for (const int y : {this_year + 1, this_year - 1}) {
      if (distance(y) < distance(year)) year = y;
    }
  }
  const year_month_day ymd = Ymd(year, month, day);
  if (!ymd.ok()) return refuse(Say("there is no such day in {}", {std::to_string(year)}));

  std::optional<sys_seconds> at;
  if (!day_only) {
    at = FromLocal(ymd, hour, minute);
    if (!at) return refuse(Tr("this time zone's clock skips that minute (it is put forward then)"));
  } else if (edge == PeriodEdge::kOpens) {
    at = FirstMinuteOf(ymd);
  } else {
    // Entries are taken until the next day begins: its first minute, wherever that falls.
    at = FirstMinuteOf(year_month_day{sys_days(ymd) + std::chrono::days{1}});
  }
  if (!at) return refuse(Tr("that day does not happen in this time zone"));
  return PeriodTime{*at, LocalIso(*at)};
}

}  // namespace vkc
