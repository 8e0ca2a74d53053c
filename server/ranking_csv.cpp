#include "server/ranking_csv.h"

#include <string_view>

#include "server/handlers.h"
#include "server/iso_time.h"

namespace vkc {

std::string CsvField(const std::string& text) {
  // Names are whatever players typed: one a spreadsheet would run as a formula gets a leading
  // apostrophe, the usual guard; Excel on a Japanese system takes the full-width ＝＋－＠ for a
  // formula too.
  std::string out = "\"";
  bool formula = !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
  for (const std::string_view wide : {"\xEF\xBC\x9D", "\xEF\xBC\x8B", "\xEF\xBC\x8D", "\xEF\xBC\xA0"}) {
    formula = formula || text.compare(0, wide.size(), wide) == 0;
  }
  if (formula) out += '\'';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string ArrivedText(std::int64_t seconds) {
  if (seconds == 0) return "";
  const std::string iso = LocalIso(std::chrono::sys_seconds(std::chrono::seconds(seconds)));
  return iso.substr(0, 10) + " " + iso.substr(11, 8);
}

std::string RankingCsv(const std::vector<std::pair<Level, std::vector<RankedRow>>>& levels, bool japanese, bool bom) {
  // The English headings keep the levels' letters, as the paths and the command line name them.
  std::string csv = bom ? "\xEF\xBB\xBF" : "";
  csv += japanese ? "部,順位,名前,得点,日付,受付\r\n" : "level,rank,name,score,date,arrived\r\n";
  for (const auto& [level, rows] : levels) {
    const std::string shown_level =
        japanese ? std::string(level == Level::kKids ? "こども" : "おとな") : std::string(1, LevelLetter(level));
    for (const auto& row : rows) {
      csv += shown_level + ',' + std::to_string(row.rank) + ',' + CsvField(row.entry.name) + ',' +
             std::to_string(row.entry.score) + ",\"" + IsoDate(row.entry.date) + "\",\"" +
             ArrivedText(row.entry.arrived) + "\"\r\n";
    }
  }
  return csv;
}

}  // namespace vkc
