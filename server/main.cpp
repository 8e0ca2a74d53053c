// volkarin-contest: the score contest's server. `serve` takes the entries the game's contest
// page posts and shows the rankings; `export`, `remove` and `new-round` are the organiser's tools.
// Every failure to start is one line on standard error and exit status 2, with nothing changed.
// What it says to the organiser is in the organiser's language (server/messages.h).
#include <iconv.h>
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "contest/entry_check.h"
#include "game/contest_values.h"
#include "server/addresses.h"
#include "server/class_pages.h"
#include "server/class_words.h"
#include "server/handlers.h"
#include "server/iso_time.h"
#include "server/messages.h"
#include "server/mhd_server.h"
#include "server/ranking_csv.h"
#include "server/site_folder.h"
#include "server/sqlite_store.h"
#include "server/teacher_commands.h"
#include "server/teacher_pages.h"
#include "server/year_end.h"

namespace {

constexpr int kFailure = 2;

int Fail(const std::string& line) {
  std::cerr << "volkarin-contest: " << line << "\n";
  return kFailure;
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

// The level as the organiser may write it: the letter of the paths, the English word, or the
// level's Japanese name.
std::optional<vkc::Level> LevelOfWord(const std::string& text) {
  for (const vkc::Level level : {vkc::Level::kKids, vkc::Level::kAdults}) {
    const bool kids = level == vkc::Level::kKids;
    for (const std::string& word : {std::string(1, vkc::LevelLetter(level)), std::string(kids ? "kids" : "adults"),
                                    std::string(kids ? "こども" : "おとな"), std::string(vkc::LevelTitle(level))}) {
      if (text == word) return level;
    }
  }
  return std::nullopt;
}

// The level's name in the organiser's language.
std::string LevelWord(vkc::Level level) { return level == vkc::Level::kKids ? vkc::Tr("kids") : vkc::Tr("adults"); }

std::vector<vkc::Level> LevelsOf(const std::string& word) {
  if (word.empty()) return {vkc::Level::kKids, vkc::Level::kAdults};
  return {*LevelOfWord(word)};
}

int Export(vkc::SqliteStore& store, const std::string& level_word, int round, const std::string& format,
           const std::string& encoding) {
  const auto levels = LevelsOf(level_word);
  const auto rows_of = [&](vkc::Level level) {
    return round > 0 ? store.RoundRanking(round, level) : store.Ranking(level, 0, std::numeric_limits<int>::max());
  };
  if (format == "csv") {
    // For Excel, which most organisers open it with: UTF-8 with a byte-order mark (without it,
    // Excel on a Japanese system reads CP932 and garbles every name), lines ending in CR LF.
    // Headings and levels in the organiser's language; the English ones keep the letters.
    std::vector<std::pair<vkc::Level, std::vector<vkc::RankedRow>>> rows;
    for (const auto level : levels) rows.emplace_back(level, rows_of(level));
    std::string csv = vkc::RankingCsv(rows, vkc::SpeaksJapanese(), encoding != "cp932");
    if (encoding == "cp932") {
      // Every name came in as CP932, so every one goes back.
      const auto bytes = Utf8ToCp932(csv);
      if (!bytes) return Fail(vkc::Tr("a name has no CP932 form; export with --encoding utf-8"));
      csv = *bytes;
    }
    std::cout << csv;
    return 0;
  }
  nlohmann::json all = nlohmann::json::object();
  for (const auto level : levels) {
    const auto rows = rows_of(level);
    nlohmann::json shown = vkc::RankingAsJson(rows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      shown[i]["arrived"] = rows[i].entry.arrived == 0
                                ? std::string()
                                : vkc::LocalIso(std::chrono::sys_seconds(std::chrono::seconds(rows[i].entry.arrived)));
    }
    all[std::string(1, vkc::LevelLetter(level))] = std::move(shown);
  }
  std::cout
      << (levels.size() == 1 ? all.begin().value() : all).dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
      << "\n";
  return 0;
}

// The organiser's settings a start keeps for the next. Each given on the command line replaces
// the kept one; each left out is the kept one. A new setting is one more line in the table of
// KeptOptions and one more use of its value in Resolve.
struct Settings {
  std::map<std::string, std::string> kept;   // as the store has them
  std::map<std::string, std::string> given;  // as this start gives them, already checked
  bool Given(const std::string& name) const { return given.count(name) != 0; }
  std::optional<std::string> Value(const std::string& name) const {
    if (const auto it = given.find(name); it != given.end()) return it->second;
    if (const auto it = kept.find(name); it != kept.end()) return it->second;
    return std::nullopt;
  }
};

// Checks one setting as given and writes it as the store keeps it; "" with `error` set refuses.
using SettingCheck = std::function<std::string(const std::string& given, std::string& error)>;

struct KeptOption {
  const char* name;
  CLI::Option* option;
  const std::string* value;
  SettingCheck check;
};

// "none" (or なし) clears a kept time: the period then has no such end.
bool SaysNone(const std::string& text) { return text == "none" || text == "なし"; }

SettingCheck PeriodCheck(const char* flag, vkc::PeriodEdge edge) {
  return [flag, edge](const std::string& given, std::string& error) -> std::string {
    if (SaysNone(given)) return "";
    std::string why;
    const auto at = vkc::ParsePeriodTime(given, edge, std::chrono::system_clock::now(), &why);
    if (!at && why.empty()) {
      error =
          vkc::Say("{} {}: not a time; write 2026-12-25, \"2026-12-25 18:00\", \"12/25 18:00\" or none", {flag, given});
      return "";
    }
    if (!at) {
      error = std::string(flag) + " " + given + ": " + why;
      return "";
    }
    return at->iso;
  };
}

// The kept and given settings made into the contest's: the title, the period and the level.
bool Resolve(const Settings& settings, vkc::ContestConfig& config, vkc::Level& level, std::string& error) {
  if (const auto title = settings.Value("title"); title && !title->empty()) config.title = *title;
  for (const bool opening : {true, false}) {
    const auto text = settings.Value(opening ? "opens" : "closes");
    if (!text || text->empty()) continue;
    const auto at = vkc::ParseIsoTime(*text);
    if (!at) {
      error = vkc::Say("the kept time {} is not one; give the period again", {*text});
      return false;
    }
    (opening ? config.opens : config.closes) = at;
    (opening ? config.opens_text : config.closes_text) = *text;
  }
  if (config.opens && config.closes && *config.closes <= *config.opens) {
    // Said with where each end came from: one of them may be a kept one the organiser forgot.
    error =
        vkc::Say("--closes {} is not after --opens {}{}", {config.closes_text, config.opens_text,
                                                           settings.Given("opens") && settings.Given("closes")
                                                               ? ""
                                                               : vkc::Tr(" (one of them kept from the last "
                                                                         "start; give both, or none to clear one)")});
    return false;
  }
  // One level for a class: the one given or kept; else, when the class has its own words, the
  // kids' level they are dealt at, so that a new device starts where the class's words are.
  if (const auto letter = settings.Value("level")) {
    level = LevelOfWord(*letter).value_or(vkc::Level::kAdults);
  } else if (const auto list = settings.Value("words"); list && !list->empty()) {
    level = vkc::Level::kKids;
  }
  return true;
}

// What the start says about the settings in use, each marked when it was kept rather than given.
std::vector<std::string> SettingLines(const Settings& settings, const vkc::ContestConfig& config, vkc::Level level) {
  const auto mark = [&](std::initializer_list<const char*> names) {
    bool kept = false;
    for (const char* name : names) kept = kept || (!settings.Given(name) && settings.kept.count(name) != 0);
    return kept ? std::string(vkc::Tr(" (kept from the last start)")) : std::string();
  };
  std::vector<std::string> lines;
  lines.push_back(vkc::Say("title: {}", {config.title}) + mark({"title"}));
  const std::string kept_period = mark({"opens", "closes"});
  if (config.opens && config.closes) {
    lines.push_back(
        vkc::Say("entries: from {} until {}", {vkc::ShownTime(config.opens_text), vkc::ShownTime(config.closes_text)}) +
        kept_period);
  } else if (config.opens) {
    lines.push_back(vkc::Say("entries: from {} on", {vkc::ShownTime(config.opens_text)}) + kept_period);
  } else if (config.closes) {
    lines.push_back(vkc::Say("entries: until {}", {vkc::ShownTime(config.closes_text)}) + kept_period);
  } else {
    lines.push_back(vkc::Tr("entries: at any time") + kept_period);
  }
  lines.push_back(vkc::Say("a device new to this server starts on: {}", {LevelWord(level)}) + mark({"level"}));
  return lines;
}

// Checks a class's word list, telling the teacher every mended line and every refused one,
// each with its line number, Japanese first. nullopt (after the lines) when the list cannot be
// used as it is.
std::optional<vkc::ClassWords> ClassWordsOf(const std::string& text, vkc::Level level, const std::string& shown_name,
                                            std::string& error) {
  vkc::WordListCheck check = vkc::CheckWordList(text, level, shown_name);
  for (const auto& line : check.notices) std::cerr << line << "\n";
  for (const auto& line : check.errors) std::cerr << line << "\n";
  if (!check.errors.empty()) {
    const std::string count = std::to_string(check.errors.size());
    error = shown_name + ": " + count + " 行にまちがいがあります。何も始めませんでした / " + count +
            " lines refused; nothing was started";
  }
  return std::move(check.words);
}

// Reads the list a start gives (--words FILE) and checks it; the store keeps its text. "none"
// clears a kept list: the class then plays the game's own words again.
std::string GivenWordList(const std::string& path, std::string& error) {
  if (SaysNone(path)) return "";
  const auto text = vkc::ReadWordList(path, error);
  if (!text) return "";
  if (!ClassWordsOf(*text, vkc::Level::kKids, path, error)) return "";
  return *text;
}

// `words check FILE`: what a start with --words FILE would say of the list, serving nothing.
int CheckWords(const std::string& path) {
  std::string error;
  const auto text = vkc::ReadWordList(path, error);
  if (!text) return Fail(error);
  const auto words = ClassWordsOf(*text, vkc::Level::kKids, path, error);
  if (!words) return Fail(error);
  std::cout << path << ": ことば " << words->count << "こ、このまま使えます / " << words->count
            << " words, ready to serve\n";
  return 0;
}

int Serve(const std::string& db, const std::string& listen, vkc::ContestConfig config, Settings settings,
          unsigned timeout, unsigned connections_per_client, const std::string& site_folder) {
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
  vkc::Level level = vkc::Level::kAdults;
  std::optional<vkc::ClassWords> class_words;
  vkc::SystemClock clock;
  std::unique_ptr<vkc::YearEnd> year_end;
  std::string keep_until;
  try {
    store = std::make_unique<vkc::SqliteStore>(db, true);
    settings.kept = store->Settings();
    if (!Resolve(settings, config, level, error)) {
      ::close(fd);
      return Fail(error);
    }
    // The class's words are dealt at the class's one level (Resolve: the kids' when none is set).
    if (const auto list = settings.Value("words"); list && !list->empty()) {
      class_words = ClassWordsOf(*list, level, vkc::Tr("the kept word list"), error);
      if (!class_words) {
        ::close(fd);
        return Fail(error);
      }
    }
    // The end of the school year for the teachers' classes: looked at once the server runs.
    if (const auto kept = settings.Value("keep-until"); kept && !kept->empty()) {
      const auto until = vkc::ParseIsoTime(*kept);
      if (!until) {
        ::close(fd);
        return Fail(vkc::Say("the kept time {} is not one; give the period again", {*kept}));
      }
      keep_until = *kept;
      year_end = std::make_unique<vkc::YearEnd>(*store, clock, *until);
    }
  } catch (const vkc::StoreError& e) {
    ::close(fd);
    return Fail(e.what());
  }
  const auto pupil_pages = vkc::PupilAddresses(shown, vkc::MachineAddresses());
  vkc::Classroom classroom(site ? &*site : nullptr, pupil_pages, config.title, config.trusted_proxies, level);
  classroom.AttachClassWords(class_words ? &*class_words : nullptr);
  auto setting_lines = SettingLines(settings, config, level);
  if (class_words) {
    setting_lines.push_back(vkc::ClassWordsLine(*class_words) +
                            (settings.Given("words") ? "" : vkc::Tr(" (kept from the last start)")));
  }
  if (!keep_until.empty()) {
    setting_lines.push_back(vkc::Say("the teachers' classes keep their entries, rounds and word lists until {}; the "
                                     "server's own class keeps its own",
                                     {vkc::ShownTime(keep_until)}) +
                            (settings.Given("keep-until") ? "" : vkc::Tr(" (kept from the last start)")));
  }
  const vkc::ContestConfig server_config = config;
  const auto ended = [](const vkc::Forgotten& gone) {
    return vkc::Say(
        "the school year has ended: deleted {} entries, {} rounds and {} word lists of the teachers' classes",
        {std::to_string(gone.entries), std::to_string(gone.rounds), std::to_string(gone.word_lists)});
  };
  vkc::Handlers handlers(*store, clock, std::move(config));
  handlers.AttachClassroom(&classroom);
  // A school's classes under /c/CODE/, each with the server's limits and proxies.
  vkc::ClassPages classes(*store, clock, site ? &*site : nullptr, pupil_pages, server_config, handlers.Limiter());
  handlers.AttachClasses(&classes);
  // The teachers' pages at /teacher/, over the school's classes the store keeps.
  std::unique_ptr<vkc::Accounts> accounts;
  std::unique_ptr<vkc::TeacherPages> teacher_pages;
  try {
    accounts = std::make_unique<vkc::Accounts>(db, clock);
  } catch (const vkc::StoreError& e) {
    ::close(fd);
    return Fail(e.what());
  }
  teacher_pages = std::make_unique<vkc::TeacherPages>(*accounts, *store, clock, server_config.trusted_proxies);
  handlers.AttachTeacherPages(teacher_pages.get());
  vkc::ListenOptions options;
  options.timeout_seconds = timeout;
  options.per_client_limit = connections_per_client;
  vkc::HttpServer server(handlers, options);
  if (!server.Start(fd, error)) {
    ::close(fd);
    return Fail(error);
  }
  // Kept only once the server runs: a start that fails changes nothing.
  try {
    store->KeepSettings(settings.given);
    if (year_end) {
      const auto gone = year_end->Check();
      if (gone.entries + gone.rounds + gone.word_lists > 0) setting_lines.push_back(ended(gone));
    }
  } catch (const vkc::StoreError& e) {
    server.Stop();
    return Fail(e.what());
  }
  // The first line stays as it is in every language: scripts and services read the address from it.
  std::cout << "listening on http://" << shown << "/\n";
  for (const auto& line : setting_lines) std::cout << line << "\n";
  for (const auto& line : classroom.StartLines()) std::cout << line << "\n";
  std::cout << std::flush;
  if (year_end) {
    year_end->Start(std::chrono::hours(1), [&ended](const vkc::Forgotten& gone, const std::string& error) {
      std::cerr << "volkarin-contest: " << (error.empty() ? ended(gone) : error) << std::endl;
    });
  }
  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  server.Stop();
  if (year_end) year_end->Stop();
  store.reset();
  return 0;
}

// Where the catalogues are: the build tree's for the server it has just built, else
// <prefix>/share/locale beside <prefix>/bin, as the site is found.
std::string LocaleFolder() {
  namespace fs = std::filesystem;
  const std::string self = vkc::ThisExecutable();
  std::error_code error;
  if (!self.empty() && fs::equivalent(self, VOLKARIN_SERVER_BUILT_AT, error)) return VOLKARIN_TREE_LOCALE;
  return (fs::path(self).parent_path().parent_path() / "share" / "locale").string();
}

CLI::Validator LevelWords() {
  return CLI::Validator(
      [](const std::string& text) {
        return LevelOfWord(text)
                   ? std::string()
                   : vkc::Say("{}: not a level; write kids or adults (k, a, or their Japanese names)", {text});
      },
      "こども|おとな", "level");
}

// A whole number from `low` to `high`, refused in the organiser's language naming the value (the
// library's own range check says it in English).
CLI::Validator WholeNumber(long long low, long long high) {
  return CLI::Validator(
      [low, high](const std::string& text) {
        long long value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (!text.empty() && error == std::errc() && end == text.data() + text.size() && value >= low &&
            value <= high) {
          return std::string();
        }
        return vkc::Say("{}: write a whole number from {} to {}", {text, std::to_string(low), std::to_string(high)});
      },
      std::to_string(low) + "-" + std::to_string(high), "number");
}

// One of a few words, refused as WholeNumber is.
CLI::Validator OneOf(std::vector<std::string> words) {
  std::string shown;
  for (const auto& word : words) shown += (shown.empty() ? "" : "|") + word;
  return CLI::Validator(
      [words, shown](const std::string& text) {
        for (const auto& word : words) {
          if (text == word) return std::string();
        }
        return vkc::Say("{}: write one of {}", {text, shown});
      },
      shown, "word");
}

// The library's refusals of the command line in the organiser's language, naming what was
// wrong. The library gives a kind and an English sentence; the names and values are read back
// out of its sentence, whose forms are fixed for each kind.
std::string CommandLineError(const CLI::ParseError& e, const std::vector<std::string>& left_over) {
  const std::string what = e.what();
  const auto after = [&](const std::string& marker) {
    const auto at = what.find(marker);
    return at == std::string::npos ? std::string() : what.substr(at + marker.size());
  };
  // The first word that names an option (--x) in the sentence, else its first word.
  const auto option = [&] {
    std::size_t at = what.find("--");
    if (at == std::string::npos) at = 0;
    const auto end = what.find_first_of(" :,=", at);
    return what.substr(at, end == std::string::npos ? std::string::npos : end - at);
  };
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    return vkc::Say("{}: not something this command takes (volkarin-contest --help lists what it takes)",
                    {after("expected: ")});
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    return vkc::Say("{}: give it a value", {option()});
  }
  if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
    if (what.rfind("A subcommand", 0) == 0 || what.rfind("Requires at least", 0) == 0) {
      // A word where the command should be (`server`, `play`): named, as an unknown option is.
      if (!left_over.empty())
        return vkc::Say("{}: not something this command takes (volkarin-contest --help lists what it takes)",
                        {left_over.front()});
      return vkc::Tr("say what to do: serve, export, words check, remove or new-round (see --help)");
    }
    return vkc::Say("{} is required", {what.substr(0, what.find(" is required"))});
  }
  // Our own checks (WholeNumber, OneOf, the level's words) already speak the organiser's language:
  // the library puts the option's name before them.
  if (dynamic_cast<const CLI::ValidationError*>(&e) != nullptr) return what;
  if (dynamic_cast<const CLI::ConversionError*>(&e) != nullptr) {
    return vkc::Say("{}: a value it does not take", {option()});
  }
  return vkc::Say("the command line is not one this server reads: {}", {what});
}

}  // namespace

int main(int argc, char** argv) {
  vkc::ChooseLanguage(LocaleFolder());
  using vkc::Tr;
  CLI::App app{Tr("volkarin-contest: the VOLKARIN score contest server")};
  app.require_subcommand(1);
  std::string db = "volkarin-contest.sqlite";
  app.add_option("--db", db, Tr("the store (an SQLite file)"));

  auto* serve = app.add_subcommand("serve", Tr("take entries and show the rankings"));
  std::string listen = "127.0.0.1:8080";
  std::string opens;
  std::string closes;
  std::string title;
  std::string class_level;
  vkc::ContestConfig config;
  unsigned timeout = 10;
  serve->add_option("--db", db, Tr("the store (an SQLite file)"));
  serve->add_option("--listen", listen, Tr("ADDR:PORT to listen on (port 0: a free one)"));
  auto* opens_option = serve->add_option(
      "--opens", opens,
      Tr("when entries open: 2026-12-25 (that day's start), \"2026-12-25 08:30\", \"12/25 08:30\" in this machine's "
         "time zone, or ISO 8601 with offset; none: from the start. Kept for the next start"));
  auto* closes_option = serve->add_option(
      "--closes", closes,
      Tr("when entries close: 2026-12-25 (that day's end), \"2026-12-25 18:00\", \"12/25 18:00\", or ISO 8601 with "
         "offset; none: no end. Kept for the next start"));
  std::vector<std::string> proxies;
  unsigned connections_per_client = 200;
  serve
      ->add_option("--per-minute", config.limits.per_address,
                   Tr("entries one client (an IPv4 address, an IPv6 /64) may send a minute (0: no limit)"))
      ->check(WholeNumber(0, 1'000'000));
  serve
      ->add_option("--per-name", config.limits.per_name,
                   Tr("entries of one name one client may send a minute (0: no limit)"))
      ->check(WholeNumber(0, 1'000'000));
  serve
      ->add_option("--trusted-proxy", proxies,
                   Tr("a proxy on this machine or the proxy's own address (e.g. 127.0.0.1, ::1) whose "
                      "X-Forwarded-For to believe; may be given more than once. A range must hold nothing but "
                      "proxies: anyone in it can write X-Forwarded-For and walk past every entry limit"))
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  auto* title_option = serve->add_option("--title", title, Tr("the contest's title. Kept for the next start"));
  auto* level_option =
      serve
          ->add_option("--level", class_level,
                       Tr("the class's level: where a device new to this server starts, and where --words are "
                          "dealt: kids or adults (k, a, or their Japanese names); when none is given or kept, kids "
                          "with --words, adults without. Kept for the next start"))
          ->check(LevelWords());
  serve
      ->add_option("--connections-per-client", connections_per_client,
                   Tr("open connections one client may hold (behind a trusted proxy: requests in progress)"))
      ->check(WholeNumber(1, 100'000));
  std::string site_folder;
  serve->add_option("--site", site_folder, Tr("the game's web build to serve at /play/ (default: the installed one)"));
  std::string words_file;
  auto* words_option = serve->add_option(
      "--words", words_file,
      Tr("the class's own word list (UTF-8, one word a line: its kana, then a tab and how it is written), dealt at "
         "the class's level (--level, kids when none; new devices then start there too) in place of its own words; "
         "none clears it. Kept for the next start"));
  std::string keep_until;
  auto* keep_until_option = serve->add_option(
      "--keep-until", keep_until,
      Tr("the end of the school year: after it, the teachers' classes' entries, rounds and word lists from before it "
         "are deleted (the server's own class is not touched); none: kept until deleted. Kept for the next start"));
  // Kept off the help: the tests shorten the time-out to see a slow client cut quickly.
  serve->add_option("--idle-timeout", timeout)->check(WholeNumber(1, 3600))->group("");

  auto* exporter = app.add_subcommand("export", Tr("print the rankings"));
  std::string level;
  std::string format = "csv";
  int round = 0;
  exporter->add_option("--db", db, Tr("the store (an SQLite file)"));
  exporter->add_option("--level", level, Tr("kids or adults (k, a, or their Japanese names); both when left out"))
      ->check(LevelWords());
  exporter->add_option("--round", round, Tr("a finished round's number (as new-round and the front page say)"))
      ->check(WholeNumber(1, std::numeric_limits<int>::max()));
  exporter->add_option("--format", format, Tr("csv or json"))->check(OneOf({"csv", "json"}));
  std::string encoding = "utf-8";
  exporter->add_option("--encoding", encoding, Tr("the CSV's: utf-8 (with a byte-order mark, for Excel) or cp932"))
      ->check(OneOf({"utf-8", "cp932"}));

  auto* words = app.add_subcommand("words", Tr("the class's own word list"));
  words->require_subcommand(1);
  auto* words_check =
      words->add_subcommand("check", Tr("check a word list as serve --words FILE would, serving nothing"));
  std::string checked_file;
  words_check->add_option("FILE", checked_file, Tr("the word list"))->required();

  auto* remover = app.add_subcommand("remove", Tr("remove a name's entry"));
  std::string name;
  remover->add_option("--db", db, Tr("the store (an SQLite file)"));
  remover->add_option("--level", level, Tr("kids or adults (k, a, or their Japanese names)"))
      ->required()
      ->check(LevelWords());
  remover->add_option("--name", name, Tr("the name as shown in the ranking"))->required();

  auto* new_round = app.add_subcommand(
      "new-round",
      Tr("keep the current rankings as a finished round and start the next one empty (nothing is deleted)"));
  std::string next_title;
  new_round->add_option("--db", db, Tr("the store (an SQLite file)"));
  new_round->add_option("--title", next_title, Tr("the next round's title (default: the same title)"));

  const auto teacher_commands = vkc::AddTeacherCommands(app, db);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::string what = CommandLineError(e, app.remaining());
    for (char& c : what) {
      if (c == '\n') c = ' ';
    }
    return Fail(what);
  }

  if (serve->parsed()) {
    const std::vector<KeptOption> kept_options = {
        {"title", title_option, &title, [](const std::string& given, std::string&) { return given; }},
        {"opens", opens_option, &opens, PeriodCheck("--opens", vkc::PeriodEdge::kOpens)},
        {"closes", closes_option, &closes, PeriodCheck("--closes", vkc::PeriodEdge::kCloses)},
        {"level", level_option, &class_level,
         [](const std::string& given, std::string&) { return std::string(1, vkc::LevelLetter(*LevelOfWord(given))); }},
        {"words", words_option, &words_file, GivenWordList},
        {"keep-until", keep_until_option, &keep_until, PeriodCheck("--keep-until", vkc::PeriodEdge::kCloses)},
    };
    Settings settings;
    for (const auto& kept : kept_options) {
      if (kept.option->count() == 0) continue;
      std::string error;
      const std::string value = kept.check(*kept.value, error);
      if (!error.empty()) return Fail(error);
      settings.given[kept.name] = value;
    }
    for (const auto& text : proxies) {
      const auto range = vkc::AddressRange::Parse(text);
      if (!range) {
        return Fail(vkc::Say(
            "--trusted-proxy {}: not an address or a range; write the proxy's address, e.g. 127.0.0.1 or ::1", {text}));
      }
      config.trusted_proxies.push_back(*range);
    }
    return Serve(db, listen, std::move(config), std::move(settings), timeout, connections_per_client, site_folder);
  }
  if (words_check->parsed()) return CheckWords(checked_file);
  if (const int status = vkc::RunTeacherCommand(*teacher_commands, db); status >= 0) return status;
  try {
    vkc::SqliteStore store(db, false);
    if (exporter->parsed()) return Export(store, level, round, format, encoding);
    if (new_round->parsed()) {
      const auto kept = store.Settings();
      const auto kept_title = kept.find("title");
      const std::string finished_title =
          kept_title != kept.end() && !kept_title->second.empty() ? kept_title->second : vkc::ContestConfig{}.title;
      const auto now =
          std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
      const int kids = store.Count(vkc::Level::kKids);
      const int adults = store.Count(vkc::Level::kAdults);
      const int number = store.NewRound(finished_title, now);
      if (new_round->get_option("--title")->count() > 0) store.KeepSettings({{"title", next_title}});
      std::cout << vkc::Say("Round {} \"{}\" is finished and kept: {} entries of kids, {} of adults.",
                            {std::to_string(number), finished_title, std::to_string(kids), std::to_string(adults)})
                << "\n"
                << vkc::Say("Its rankings: volkarin-contest export --round {}", {std::to_string(number)}) << "\n"
                << vkc::Say("The next round starts empty, titled \"{}\".",
                            {new_round->get_option("--title")->count() > 0 ? next_title : finished_title})
                << "\n";
      return 0;
    }
    // Kept as the server keeps names: without spaces of either width at the end.
    name = std::string(contest::NameWithoutTrailingSpaces(name));
    const vkc::Level which = *LevelOfWord(level);
    // The level's Japanese name beside the English one; alone in Japanese.
    std::string where = which == vkc::Level::kKids ? Tr("the kids level") : Tr("the adults level");
    if (!vkc::SpeaksJapanese()) where += std::string(" (") + vkc::LevelTitle(which) + ")";
    const std::string shown_name = contest_check::EscapeControls(name);
    if (store.Remove(which, name) == 1) {
      std::cout << vkc::Say("Removed the entry of \"{}\" from {}.", {shown_name, where}) << "\n";
    } else {
      std::cout << vkc::Say("No entry of \"{}\" in {}; nothing was removed.", {shown_name, where}) << "\n";
    }
    return 0;
  } catch (const vkc::StoreError& e) {
    return Fail(e.what());
  }
}
