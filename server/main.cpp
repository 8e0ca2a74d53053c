// volkarin-contest: the score contest's server. `serve` takes the entries the game's contest
// page posts and shows the rankings; `export` and `remove` are the organiser's tools.
// Every failure to start is one line on standard error and exit status 2, with nothing changed.
#include <iconv.h>
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <limits>
#include <nlohmann/json.hpp>

#include "contest/entry_check.h"
#include "game/contest_values.h"
#include "server/addresses.h"
#include "server/class_words.h"
#include "server/handlers.h"
#include "server/iso_time.h"
#include "server/mhd_server.h"
#include "server/site_folder.h"
#include "server/sqlite_store.h"

namespace {

constexpr int kFailure = 2;

int Fail(const std::string& line) {
  std::cerr << "volkarin-contest: " << line << "\n";
  return kFailure;
}

// A field of our CSV: always quoted. A name a spreadsheet would run as a formula gets a
// leading apostrophe, the usual guard, since names are whatever players typed; Excel on a
// Japanese system takes the full-width ＝＋－＠ for a formula too.
std::string CsvField(const std::string& text) {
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

std::optional<std::string> Utf8ToCp932(const std::string& text) {
  iconv_t cd = ::iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(text.size() * 2 + 8, '\0');
  char* src = const_cast<char*>(text.data());
  std::size_t src_left = text.size();
  char* dst = out.data();
  std::size_t dst_left = out.size();
  const std::size_t r = ::iconv(cd, &src, &src_left, &dst, &dst_left);
  ::iconv_close(cd);
  if (r == static_cast<std::size_t>(-1) || src_left != 0) return std::nullopt;
  out.resize(out.size() - dst_left);
  return out;
}

std::vector<vkc::Level> LevelsOf(const std::string& letter) {
  if (letter.empty()) return {vkc::Level::kKids, vkc::Level::kAdults};
  return {*vkc::LevelOfLetter(letter)};
}

int Export(vkc::Store& store, const std::string& level_letter, const std::string& format, const std::string& encoding) {
  const auto levels = LevelsOf(level_letter);
  if (format == "csv") {
    // For Excel, which most organisers open it with: UTF-8 with a byte-order mark (without it,
    // Excel on a Japanese system reads CP932 and garbles every name), lines ending in CR LF.
    std::string csv = encoding == "cp932" ? "" : "\xEF\xBB\xBF";
    csv += "level,rank,name,score,date\r\n";
    for (const auto level : levels) {
      for (const auto& row : store.Ranking(level, 0, std::numeric_limits<int>::max())) {
        csv += std::string(1, vkc::LevelLetter(level)) + ',' + std::to_string(row.rank) + ',' +
               CsvField(row.entry.name) + ',' + std::to_string(row.entry.score) + ",\"" + vkc::IsoDate(row.entry.date) +
               "\"\r\n";
      }
    }
    if (encoding == "cp932") {
      // Every name came in as CP932, so every one goes back.
      const auto bytes = Utf8ToCp932(csv);
      if (!bytes) return Fail("a name has no CP932 form; export with --encoding utf-8");
      csv = *bytes;
    }
    std::cout << csv;
    return 0;
  }
  nlohmann::json all = nlohmann::json::object();
  for (const auto level : levels) {
    all[std::string(1, vkc::LevelLetter(level))] =
        vkc::RankingAsJson(store.Ranking(level, 0, std::numeric_limits<int>::max()));
  }
  std::cout
      << (levels.size() == 1 ? all.begin().value() : all).dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
      << "\n";
  return 0;
}

// Reads and checks a class's word list, telling the teacher every mended line and every
// refused one. nullopt (after the lines) when the list cannot be used as it is.
std::optional<vkc::ClassWords> ClassWordsOf(const std::string& path, vkc::Level level) {
  std::string error;
  const auto text = vkc::ReadWordList(path, error);
  if (!text) {
    Fail(error);
    return std::nullopt;
  }
  vkc::WordListCheck check = vkc::CheckWordList(*text, level, path);
  for (const auto& line : check.notices) std::cerr << line << "\n";
  for (const auto& line : check.errors) std::cerr << line << "\n";
  if (!check.errors.empty()) {
    Fail(path + ": " + std::to_string(check.errors.size()) + " 行にまちがいがあります / " +
         std::to_string(check.errors.size()) + " lines refused");
  }
  return std::move(check.words);
}

// `words check FILE`: what a start with --words FILE would say of the list, serving nothing.
int CheckWords(const std::string& path) {
  const auto words = ClassWordsOf(path, vkc::Level::kKids);
  if (!words) return kFailure;
  std::cout << path << ": ことば " << words->count << "こ、このまま使えます / " << words->count
            << " words, ready to serve\n";
  return 0;
}

int Serve(const std::string& db, const std::string& listen, vkc::ContestConfig config, unsigned timeout,
          unsigned connections_per_client, const std::string& site_folder, const vkc::ClassWords* class_words) {
  // Signals are taken by this thread alone, in sigwait below; every thread started later
  // inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::string shown;
  std::string error;
  // Read before anything else: a site that cannot be served stops the start with nothing changed.
  const std::optional<vkc::StaticSite> site = vkc::LoadGameSite(
      site_folder, vkc::DefaultSiteFolders(vkc::ThisExecutable(), VOLKARIN_SERVER_BUILT_AT, VOLKARIN_TREE_SITE), error);
  if (!error.empty()) return Fail(error);
  const int fd = vkc::BindListener(listen, shown, error);
  if (fd < 0) return Fail(error);
  std::unique_ptr<vkc::SqliteStore> store;
  try {
    store = std::make_unique<vkc::SqliteStore>(db, true);
  } catch (const vkc::StoreError& e) {
    ::close(fd);
    return Fail(e.what());
  }
  vkc::SystemClock clock;
  vkc::Classroom classroom(site ? &*site : nullptr, vkc::PupilAddresses(shown, vkc::MachineAddresses()), config.title,
                           config.trusted_proxies);
  vkc::Handlers handlers(*store, clock, std::move(config));
  classroom.AttachClassWords(class_words);
  handlers.AttachClassroom(&classroom);
  vkc::ListenOptions options;
  options.timeout_seconds = timeout;
  options.per_client_limit = connections_per_client;
  vkc::HttpServer server(handlers, options);
  if (!server.Start(fd, error)) {
    ::close(fd);
    return Fail(error);
  }
  std::cout << "listening on http://" << shown << "/\n";
  for (const auto& line : classroom.StartLines()) std::cout << line << "\n";
  std::cout << std::flush;
  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  server.Stop();
  store.reset();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"volkarin-contest: the VOLKARIN score contest server"};
  app.require_subcommand(1);
  std::string db = "volkarin-contest.sqlite";
  app.add_option("--db", db, "the store (an SQLite file)");

  auto* serve = app.add_subcommand("serve", "take entries and show the rankings");
  std::string listen = "127.0.0.1:8080";
  std::string opens;
  std::string closes;
  vkc::ContestConfig config;
  unsigned timeout = 10;
  serve->add_option("--db", db, "the store (an SQLite file)");
  serve->add_option("--listen", listen, "ADDR:PORT to listen on (port 0: a free one)");
  serve->add_option("--opens", opens, "when entries open, ISO 8601 with offset");
  serve->add_option("--closes", closes, "when entries close, ISO 8601 with offset");
  std::vector<std::string> proxies;
  unsigned connections_per_client = 200;
  serve
      ->add_option("--per-minute", config.limits.per_address,
                   "entries one client (an IPv4 address, an IPv6 /64) may send a minute (0: no limit)")
      ->check(CLI::Range(0, 1'000'000));
  serve
      ->add_option("--per-name", config.limits.per_name,
                   "entries of one name one client may send a minute (0: no limit)")
      ->check(CLI::Range(0, 1'000'000));
  serve
      ->add_option("--trusted-proxy", proxies,
                   "a proxy (address or range, e.g. 127.0.0.1, ::1, 10.0.0.0/8) whose X-Forwarded-For to believe; "
                   "may be given more than once")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  serve->add_option("--title", config.title, "the contest's title");
  serve
      ->add_option("--connections-per-client", connections_per_client,
                   "open connections one client may hold (behind a trusted proxy: requests in progress)")
      ->check(CLI::Range(1, 100'000));
  std::string site_folder;
  serve->add_option("--site", site_folder, "the game's web build to serve at /play/ (default: the installed one)");
  std::string words_file;
  serve->add_option("--words", words_file,
                    "the class's own word list (UTF-8, one word a line: its kana, then a tab and how it is written), "
                    "dealt at the class's level in place of that level's own words");
  // Kept off the help: the tests shorten the time-out to see a slow client cut quickly.
  serve->add_option("--idle-timeout", timeout)->check(CLI::Range(1, 3600))->group("");

  auto* exporter = app.add_subcommand("export", "print the rankings");
  std::string level;
  std::string format = "csv";
  exporter->add_option("--db", db, "the store (an SQLite file)");
  exporter->add_option("--level", level, "k or a (both when left out)")->check(CLI::IsMember({"k", "a"}));
  exporter->add_option("--format", format, "csv or json")->check(CLI::IsMember({"csv", "json"}));
  std::string encoding = "utf-8";
  exporter->add_option("--encoding", encoding, "the CSV's: utf-8 (with a byte-order mark, for Excel) or cp932")
      ->check(CLI::IsMember({"utf-8", "cp932"}));

  auto* words = app.add_subcommand("words", "the class's own word list");
  words->require_subcommand(1);
  auto* words_check =
      words->add_subcommand("check", "check a word list as `serve --words FILE` would, serving nothing");
  std::string checked_file;
  words_check->add_option("FILE", checked_file, "the word list")->required();

  auto* remover = app.add_subcommand("remove", "remove a name's entry");
  std::string name;
  remover->add_option("--db", db, "the store (an SQLite file)");
  remover->add_option("--level", level, "k or a")->required()->check(CLI::IsMember({"k", "a"}));
  remover->add_option("--name", name, "the name as shown in the ranking")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::string what = e.what();
    for (char& c : what) {
      if (c == '\n') c = ' ';
    }
    return Fail(what);
  }

  if (serve->parsed()) {
    if (!opens.empty()) {
      config.opens = vkc::ParseIsoTime(opens);
      if (!config.opens) return Fail("--opens " + opens + ": not an ISO 8601 time such as 2027-01-31T18:00:00+09:00");
      config.opens_text = opens;
    }
    if (!closes.empty()) {
      config.closes = vkc::ParseIsoTime(closes);
      if (!config.closes) {
        return Fail("--closes " + closes + ": not an ISO 8601 time such as 2027-01-31T18:00:00+09:00");
      }
      config.closes_text = closes;
    }
    if (config.opens && config.closes && *config.closes <= *config.opens) return Fail("--closes is not after --opens");
    for (const auto& text : proxies) {
      const auto range = vkc::AddressRange::Parse(text);
      if (!range) {
        return Fail("--trusted-proxy " + text + ": not an address or a range such as 127.0.0.1, ::1 or 10.0.0.0/8");
      }
      config.trusted_proxies.push_back(*range);
    }
    // Every line of the list is checked before anything starts: a list with a fault serves
    // nothing, not the good half of it.
    std::optional<vkc::ClassWords> class_words;
    if (!words_file.empty()) {
      class_words = ClassWordsOf(words_file, vkc::Level::kKids);
      if (!class_words) return kFailure;
    }
    return Serve(db, listen, std::move(config), timeout, connections_per_client, site_folder,
                 class_words ? &*class_words : nullptr);
  }
  if (words_check->parsed()) return CheckWords(checked_file);
  try {
    vkc::SqliteStore store(db, false);
    if (exporter->parsed()) return Export(store, level, format, encoding);
    // Kept as the server keeps names: without spaces of either width at the end.
    name = std::string(contest::NameWithoutTrailingSpaces(name));
    const vkc::Level which = *vkc::LevelOfLetter(level);
    const std::string where = std::string(which == vkc::Level::kKids ? "the kids level" : "the adults level") + " (" +
                              vkc::LevelTitle(which) + ")";
    if (store.Remove(which, name) == 1) {
      std::cout << "Removed the entry of \"" << contest_check::EscapeControls(name) << "\" from " << where << ".\n";
    } else {
      std::cout << "No entry of \"" << contest_check::EscapeControls(name) << "\" in " << where
                << "; nothing was removed.\n";
    }
    return 0;
  } catch (const vkc::StoreError& e) {
    return Fail(e.what());
  }
}
