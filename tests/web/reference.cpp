// The desktop game as the browser tests' yardstick: the same game code on the recording host, in
// a private folder holding the shipped word files, seeded and dated as a browser page is with
// ?seed=N&today=YYYY-MM-DD, fed a list of clicks with no timer tick in between (?ticks=0). It
// writes Image_main's pixels in the canvas's own order (R, G, B, A per pixel, rows top down),
// optionally the contest page it wrote, and prints what happened as one JSON object: after
// every click the phase, the scores and the word dealt (its kana, its keys' centres and a romaji
// spelling of it), and the host's whole log (cues, pauses, boxes, dialogs).
//
//   web_reference --words DIR --seed N [--today Y-M-D] [--pixels OUT] [--page OUT]
//                 [--name NAME] [--server BASE] [--records FILE] [--continuation FILE]
//                 [--answers yes,no,...] [--unsaveable] [--keep-files DIR] CLICK...
//
// A CLICK is "x,y": a press and a release at that game pixel, as a mouse click on the canvas.
// "--name" is what the contest name dialog confirms with OK when the contest button opens it
// (without it the dialog is cancelled). "--unsaveable" gives the game a save folder it cannot
// create, as a browser that refuses storage does. "--keep-files" copies the records and the kept
// game the run left behind into DIR.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dialogs/contest_entry.h"
#include "game/form1.h"
#include "game/kana.h"
#include "game/kana_input.h"
#include "platform/files.h"
#include "tests/support/fake_host.h"
#include "tests/support/game_fixture.h"

namespace {

struct Options {
  std::string words;
  std::uint32_t seed = 0;
  LocalDate today{2026, 12, 16};
  std::string pixels, page, name, server, records, continuation, keep_files;
  bool have_name = false, unsaveable = false;
  std::deque<MessageAnswer> answers;
  std::vector<std::pair<int, int>> clicks;
};

[[noreturn]] void Usage(const std::string& why) {
  std::cerr << "web_reference: " << why << "\n";
  std::exit(2);
}

Options Parse(int argc, char** argv) {
  Options o;
  bool have_seed = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(a + " needs a value");
      return argv[++i];
    };
    if (a == "--words") {
      o.words = value();
    } else if (a == "--seed") {
      o.seed = static_cast<std::uint32_t>(std::stoll(value()));
      have_seed = true;
    } else if (a == "--today") {
      const std::string d = value();
      if (std::sscanf(d.c_str(), "%d-%d-%d", &o.today.year, &o.today.month, &o.today.day) != 3) Usage("bad date " + d);
    } else if (a == "--pixels") {
      o.pixels = value();
    } else if (a == "--page") {
      o.page = value();
    } else if (a == "--name") {
      o.name = value();
      o.have_name = true;
    } else if (a == "--server") {
      o.server = value();
    } else if (a == "--records") {
      o.records = value();
    } else if (a == "--continuation") {
      o.continuation = value();
    } else if (a == "--keep-files") {
      o.keep_files = value();
    } else if (a == "--unsaveable") {
      o.unsaveable = true;
    } else if (a == "--answers") {
      std::stringstream list(value());
      for (std::string w; std::getline(list, w, ',');) {
        if (w == "yes") o.answers.push_back(MessageAnswer::kYes);
        else if (w == "no") o.answers.push_back(MessageAnswer::kNo);
        else Usage("an answer is yes or no, not " + w);
      }
    } else {
      int x = 0, y = 0;
      char tail = 0;
      if (std::sscanf(a.c_str(), "%d,%d%c", &x, &y, &tail) != 2) Usage("not a click: " + a);
      o.clicks.emplace_back(x, y);
    }
  }
  if (o.words.empty() || !have_seed) Usage("--words and --seed are needed");
  return o;
}

void Copy(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// A romaji spelling of the word as a player types it: at each place the table's spelling that
// covers the most kana (しょ as "sho", not "si" + "xyo"), then the fewest letters; ん always as
// "nn", so the letter after it cannot join it. The whole spelling is checked by feeding it
// through a fresh reader afterwards.
std::string RomajiOf(const std::vector<int>& codes) {
  const int n_code = *kana::CodeOf("ん");
  const int long_code = *kana::CodeOf("ー");
  std::string romaji;
  for (std::size_t i = 0; i < codes.size();) {
    if (codes[i] == n_code) {
      romaji += "nn";
      ++i;
      continue;
    }
    if (codes[i] == long_code) {
      romaji += "-";
      ++i;
      continue;
    }
    const kana_input::Spelling* best = nullptr;
    for (const auto& s : kana_input::RomajiTable()) {
      if (s.codes.empty() || i + s.codes.size() > codes.size()) continue;
      if (!std::equal(s.codes.begin(), s.codes.end(), codes.begin() + static_cast<std::ptrdiff_t>(i))) continue;
      if (best == nullptr || s.codes.size() > best->codes.size() ||
          (s.codes.size() == best->codes.size() && s.letters.size() < best->letters.size())) {
        best = &s;
      }
    }
    if (best == nullptr) throw std::runtime_error("no romaji for kana code " + std::to_string(codes[i]));
    romaji += std::string(best->letters);
    i += best->codes.size();
  }
  return romaji;
}

nlohmann::json WordOf(const TForm1& form) {
  nlohmann::json word = nlohmann::json::object();
  const std::size_t count = form.question_line.size() / 2;
  std::string text;
  std::vector<int> codes;
  nlohmann::json keys = nlohmann::json::array();
  for (std::size_t i = 0; i < count && i < form.word_codes.size(); ++i) {
    const int code = form.word_codes[i];
    codes.push_back(code);
    text += std::string(kana::KanaOf(code));
    keys.push_back({32 * kana::FromLeft(kana::Column(code)) + 16, 290 + 32 * kana::Row(code) + 16});
  }
  const std::string romaji = RomajiOf(codes);
  // The spelling must give back exactly the word, or a typing test would be told a lie.
  kana_input::Reader reader;
  std::vector<int> typed;
  for (const char c : romaji) {
    for (const int code : reader.Feed(static_cast<char32_t>(c))) typed.push_back(code);
  }
  for (const int code : reader.Finish()) typed.push_back(code);
  if (typed != codes) throw std::runtime_error("romaji " + romaji + " does not spell " + text);
  word["kana"] = text;
  word["codes"] = codes;
  word["keys"] = keys;
  word["romaji"] = romaji;
  // Keys that miss: every kana of the keyboard the word does not hold, in code order.
  nlohmann::json misses = nlohmann::json::array();
  for (int code = 0; code < kana::kCodeCount && count > 0; ++code) {
    if (kana::IsBlank(code) || std::find(codes.begin(), codes.end(), code) != codes.end()) continue;
    misses.push_back({32 * kana::FromLeft(kana::Column(code)) + 16, 290 + 32 * kana::Row(code) + 16});
  }
  word["miss_keys"] = misses;
  return word;
}

nlohmann::json StateOf(const TForm1& form) {
  // The phase as its number (0 idle, 1 playing, 2 solved): the browser tests compare those.
  return {{"phase", static_cast<int>(form.phase)},
          {"score", form.score},
          {"miss_count", form.miss_count},
          {"question_no", form.question_no},
          {"difficulty", form.difficulty},
          {"high_score_kids", form.high_score_kids},
          {"high_score_adult", form.high_score_adult},
          {"word", WordOf(form)}};
}

void WritePixels(const Surface& s, const std::string& path) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(s.Width()) * s.Height() * 4);
  for (int y = 0; y < s.Height(); ++y) {
    for (int x = 0; x < s.Width(); ++x) {
      const std::uint32_t p = s.Pixel(x, y);
      bytes.push_back(static_cast<char>((p >> 16) & 0xFF));
      bytes.push_back(static_cast<char>((p >> 8) & 0xFF));
      bytes.push_back(static_cast<char>(p & 0xFF));
      bytes.push_back(static_cast<char>(0xFF));  // the canvas keeps every game pixel opaque
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

int Run(const Options& o) {
  TempDir dir;
  // The game folder: the word files as the site ships them, and a marker that keeps every file
  // the game writes in this folder, where nothing else can see it.
  const std::string game = dir.path() + "/game";
  std::filesystem::create_directory(game);
  for (const char* f : {"questions_k.txt", "questions_k_sum.txt", "writings_k.txt", "questions_a.txt",
                        "questions_a_sum.txt", "writings_a.txt"}) {
    Copy(o.words + "/" + f, game + "/" + f);
  }
  if (o.unsaveable) {
    // Not portable, and the per-user folder lies under a plain file: it can never be made,
    // whoever runs this (root included).
    std::ofstream(dir.path() + "/plain-file") << "x";
    ::setenv("XDG_DATA_HOME", (dir.path() + "/plain-file/data").c_str(), 1);
  } else {
    std::ofstream(game + "/" + kPortableMarker);
  }
  if (!o.records.empty()) Copy(o.records, game + "/" + files::kRecords);
  if (!o.continuation.empty()) Copy(o.continuation, game + "/" + files::kContinuation);
  if (!o.server.empty()) {
    ::setenv("VOLKARIN_CONTEST_SERVER_BASE", o.server.c_str(), 1);
  } else {
    ::unsetenv("VOLKARIN_CONTEST_SERVER_BASE");
  }
  // No configuration file of the machine's user may name a contest server for this run.
  ::setenv("XDG_CONFIG_HOME", (dir.path() + "/config").c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", (dir.path() + "/config").c_str(), 1);

  FakeHost host;
  host.seconds = o.seed;
  host.today = o.today;
  host.answers = o.answers;
  TForm1* current = nullptr;
  host.on_dialog = [&](ModalDialog which) {
    if (which != ModalDialog::kName || current == nullptr) return;
    // What the name dialog's OK and CANCEL set, as the desktop's dialog does.
    if (o.have_name) {
      current->player_name = o.name;
      current->entry_version = contest::kVersionTag;
      current->entry_confirmed = true;
    } else {
      current->entry_confirmed = false;
    }
  };

  TForm1 form(host, RealSheets(), game + "/volkarin");
  current = &form;
  nlohmann::json out;
  out["start"] = StateOf(form);
  out["steps"] = nlohmann::json::array();
  for (const auto& [x, y] : o.clicks) {
    const std::size_t log_from = host.log.size();
    form.Image_mainMouseDown(MouseButton::kLeft, {}, x, y);
    form.Image_mainMouseUp(MouseButton::kLeft, {}, x, y);
    nlohmann::json step = StateOf(form);
    step["click"] = {x, y};
    step["log"] = std::vector<std::string>(host.log.begin() + static_cast<std::ptrdiff_t>(log_from), host.log.end());
    out["steps"].push_back(step);
  }
  out["log"] = host.log;
  out["cues"] = host.Cues();
  out["closed"] = host.closed;
  if (!o.pixels.empty()) WritePixels(form.Image_main, o.pixels);
  const std::string page = game + "/" + contest::kPageFile;
  if (!o.page.empty()) {
    if (std::filesystem::exists(page)) Copy(page, o.page);
    out["page_written"] = std::filesystem::exists(page);
  }
  if (!o.keep_files.empty()) {
    for (const char* f : {files::kRecords, files::kContinuation}) {
      if (std::filesystem::exists(game + "/" + f)) Copy(game + "/" + f, o.keep_files + "/" + f);
    }
  }
  std::cout << out.dump() << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(Parse(argc, argv));
  } catch (const std::exception& e) {
    std::cerr << "web_reference: " << e.what() << "\n";
    return 1;
  }
}
