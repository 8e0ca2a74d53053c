// The rankings as a CSV for Excel: what `export` prints and what a teacher downloads from the
// class's page, the same bytes from one function.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "server/store.h"

namespace vkc {

/// A field of our CSV: always quoted, and a name a spreadsheet would run as a formula guarded.
std::string CsvField(const std::string& text);

/// When the server took an entry, in the machine's time as a spreadsheet reads it; "" for the
/// entries of servers that did not keep it.
std::string ArrivedText(std::int64_t seconds);

/// The levels' rows, headings and levels in Japanese or English, lines ending in CR LF, with a
/// UTF-8 byte-order mark when `bom` (without it Excel on a Japanese system reads CP932).
std::string RankingCsv(const std::vector<std::pair<Level, std::vector<RankedRow>>>& levels, bool japanese, bool bom);

}  // namespace vkc
