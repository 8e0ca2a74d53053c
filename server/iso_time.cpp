#include "server/iso_time.h"

#include <regex>

namespace vkc {

std::optional<std::chrono::system_clock::time_point> ParseIsoTime(const std::string& text) {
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

}  // namespace vkc
