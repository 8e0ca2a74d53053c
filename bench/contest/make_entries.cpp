// Writes N contest entries as the game's page posts them (form bodies, one a line), each with a
// name of its own, for the contest server's benchmark: `contest_bench_entries N FILE`.
#include <cstdio>
#include <fstream>
#include <string>

#include "dialogs/contest_entry.h"
#include "platform/random.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: contest_bench_entries N FILE\n");
    return 2;
  }
  const long n = std::stol(argv[1]);
  std::ofstream out(argv[2], std::ios::binary);
  RandomSource random;
  random.Seed(2027);
  const std::string version = contest::PadRightSpaces(std::string(contest::kVersionTag), contest::kNameBytes * 5);
  for (long i = 0; i < n; ++i) {
    contest::Items items;
    std::string date = std::to_string(100 + i % 12 + 1);
    date = std::string("26").append(date.substr(1)).append("15");
    contest::FillEntryItems(items, std::string(contest::kContestCode), contest::ScoreText(1 + (i * 7919) % 99999), date,
                            random);
    const std::string name = contest::PadRightSpaces(std::string("b").append(std::to_string(i)), contest::kNameBytes);
    const std::string v = contest::EntryData(contest::ScrambleItems(items, random), name, version);
    std::string body = "oubodata=";
    for (const unsigned char c : v) {
      if (c == ' ') {
        body += '+';
      } else if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.') {
        body += static_cast<char>(c);
      } else {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        body += hex;
      }
    }
    out << body << '\n';
  }
  return out ? 0 : 1;
}
