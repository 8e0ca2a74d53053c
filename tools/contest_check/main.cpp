// contest_check: is this posted contest entry one the game made?
//
//   contest_check [--script PATH] [FILE]
//
// Reads a body posted by the contest page (the usual form encoding, with the field oubodata)
// or a bare field value from FILE, or from standard input without one. Prints the level (from
// the script path the body was posted to), name, score and date, and exits 0; or prints why the
// entry is refused and exits 1. Exit 2: the command line or the input could not be read.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "contest/entry_check.h"
#include "game/contest_values.h"

int main(int argc, char* argv[]) {
  std::string script;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--script" && i + 1 < argc) {
      script = argv[++i];
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      std::cerr << "usage: contest_check [--script PATH] [FILE]\n";
      return 2;
    } else if (file.empty()) {
      file = arg;
    } else {
      std::cerr << "usage: contest_check [--script PATH] [FILE]\n";
      return 2;
    }
  }
  std::string input;
  if (file.empty() || file == "-") {
    input.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::cerr << "contest_check: cannot read " << file << "\n";
      return 2;
    }
    input.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string level = "unknown (no script path given)";
  if (!script.empty()) {
    const auto known = contest_check::LevelOfScript(script);
    if (!known) {
      std::cout << "refused: the script path " << script << " is neither " << contest::kKidsScript << " nor "
                << contest::kAdultsScript << "\n";
      return 1;
    }
    level = *known;
  }
  const contest_check::Verdict verdict = contest_check::CheckPosted(input);
  if (!verdict.entry) {
    std::cout << "refused: " << verdict.reason << "\n";
    return 1;
  }
  std::cout << "level: " << level << "\n"
            << "name: " << contest_check::EscapeControls(verdict.entry->name) << "\n"
            << "score: " << verdict.entry->score << "\n"
            << "date: " << verdict.entry->date_text << "\n";
  return 0;
}
