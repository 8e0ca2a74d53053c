/*
 * Builds the command-line tree for managing teachers and runs whichever command was parsed.
 * AddTeacherCommands binds the options to fields of one TeacherCommands object, so
 * RunTeacherCommand must come after the parse and reads its input from there. The class store and
 * the accounts are both opened on the same database path, and the server's address is a setting in
 * that store, shared between runs. Commands that make or reset a teacher print a one-time setup
 * address built from that setting. Refusals, AccountError and StoreError all end in Fail.
 */
#include "server/teacher_commands.h"

#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "platform/contest_server.h"
#include "server/accounts.h"
#include "server/form_body.h"
#include "server/iso_time.h"
#include "server/messages.h"
#include "server/sqlite_store.h"

namespace vkc {
namespace {

constexpr int kFailure = 2;
// The setting that keeps the address teachers reach the server at, for the addresses printed.
constexpr const char* kUrlSetting = "teacher-url";
// A list of a whole school's staff is a few hundred lines; a file far past this is another file.
constexpr std::streamsize kMaxImportBytes = 1 << 20;

// Prints the line and hands back the exit status, so that a refusal is a single `return
// Fail(...)`.
int Fail(const std::string& line) {
  std::cerr << "volkarin-contest: " << line << "\n";
  return kFailure;
}

// "2027-01-22 08:00" in this machine's time.
std::string Shown(std::chrono::system_clock::time_point at) {
  // LocalIso gives text like 2027-01-22T08:00:00 and an offset: ten characters of date, the T,
  // then five of hour and minute from index 11. This holds for four-digit years.
  const std::string iso = LocalIso(std::chrono::floor<std::chrono::seconds>(at));
  return iso.substr(0, 10) + " " + iso.substr(11, 5);
}

// The fields of one CSV line as Excel writes them: commas between, a field in quotes may hold
// commas and "" for a quote. nullopt for a quote left open.
std::optional<std::vector<std::string>> CsvFields(const std::string& line) {
  // Starting with one empty field means an empty line gives exactly one empty field, which the
  // import takes for a blank line.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // A doubled quote stands for one quote and uses up both characters: "a""b" gives a"b. This
      // test must come before the closing-quote test, which would otherwise end the field at the
      // first of the two.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"' && fields.back().empty()) {
      // A quote opens a quoted field only as the field's first character; in ab"c it is ordinary
      // text.
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  if (quoted) return std::nullopt;
  // Trimming comes after the split, so blanks inside quotes at either end of a field go too.
  for (auto& f : fields) {
    while (!f.empty() && (f.back() == ' ' || f.back() == '\t')) f.pop_back();
    while (!f.empty() && (f.front() == ' ' || f.front() == '\t')) f.erase(0, 1);
  }
  return fields;
}

// The limit counts bytes, not characters: kana take three bytes each in UTF-8, so 33 of them fit.
// The cast to unsigned keeps bytes of 0x80 and above from being read as negative and taken for
// control characters. An empty name passes.
bool NameIsFit(const std::string& name) {
  if (name.size() > 100) return false;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// The address each teacher opens once: the kept server address before the path, or the path
// alone when no address was ever given.
std::string SetupAddress(const std::string& base, const std::string& token) { return base + "/teacher/setup/" + token; }

// The time shown is worked out here from the clock and kSetupValid, so this should be called right
// after the token is made. With an empty base the address printed is the path alone.
void PrintMade(const Accounts::Made& made, const std::string& base, SystemClock& clock) {
  std::cout << Say("{} ({}): open this address once to set a password, by {}:",
                   {made.teacher.login, made.teacher.name, Shown(clock.Now() + kSetupValid)})
            << "\n  " << SetupAddress(base, made.setup_token) << "\n";
}

}  // namespace

// CLI11 keeps references to the strings given to add_option and writes into them during the parse.
// The struct is therefore on the heap, where its address stays the same, and both it and `db` must
// outlive the app's parsing.
std::unique_ptr<TeacherCommands> AddTeacherCommands(CLI::App& app, std::string& db) {
  auto c = std::make_unique<TeacherCommands>();
  c->teacher = app.add_subcommand("teacher", Tr("the school's teachers: their accounts for the teachers' pages"));
  // Exactly one command must follow `teacher`; RunTeacherCommand relies on this when it takes
  // whatever is not list, remove, reset or add to be import.
  c->teacher->require_subcommand(1);
  c->teacher->add_option("--db", db, Tr("the store (an SQLite file)"));
  // --db wherever the administrator writes it: before or after the command's own words.
  c->teacher->fallthrough();
  const char* url_help =
      Tr("the address teachers open this server at, e.g. https://contest.school.example; kept for the next time");
  c->add = c->teacher->add_subcommand("add", Tr("make a teacher and print their one-time setup address"));
  c->add->add_option("LOGIN", c->login, Tr("the login: a-z, 0-9, '.', '_', '-', at most 64"))->required();
  c->add->add_option("--name", c->name, Tr("the name shown on the teacher's pages (default: the login)"));
  c->add->add_option("--url", c->url, url_help);
  c->list = c->teacher->add_subcommand("list", Tr("list the teachers"));
  c->remove = c->teacher->add_subcommand("remove", Tr("remove a teacher; every session of theirs ends"));
  c->remove->add_option("LOGIN", c->login, Tr("the login"))->required();
  c->reset = c->teacher->add_subcommand(
      "reset", Tr("end a teacher's password and every session, and print a new one-time setup address"));
  c->reset->add_option("LOGIN", c->login, Tr("the login"))->required();
  c->reset->add_option("--url", c->url, url_help);
  c->import = c->teacher->add_subcommand(
      "import", Tr("make the teachers of a CSV file (login,name a line; UTF-8) and print each one's setup address"));
  c->import->add_option("FILE", c->file, Tr("the CSV file"))->required();
  c->import->add_option("--url", c->url, url_help);
  return c;
}

int RunTeacherCommand(const TeacherCommands& c, const std::string& db) {
  if (!c.teacher->parsed()) return -1;
  try {
    // Adding makes the store when there is none yet; the other commands need one.
    const bool making = c.add->parsed() || c.import->parsed();
    SqliteStore store(db, making);
    SystemClock clock;
    Accounts accounts(db, clock);
    std::string base;
    if (!c.url.empty()) {
      const auto valid = ValidServerBase(c.url);
      if (!valid) return Fail(Say("--url {}: not an address such as https://contest.school.example", {c.url}));
      base = *valid;
      // Kept before the command itself runs, so the address stays even when the command is then
      // refused.
      store.KeepSettings({{kUrlSetting, base}});
    } else if (const auto kept = store.Settings(); kept.count(kUrlSetting) != 0) {
      base = kept.at(kUrlSetting);
    }
    const auto note_base = [&] {
      if (base.empty()) {
        std::cout << Tr("Put this server's address, as teachers reach it, before /teacher/setup/; give --url "
                        "https://... once and it is written in.")
                  << "\n";
      }
    };

    if (c.list->parsed()) {
      const auto teachers = accounts.List();
      if (teachers.empty()) std::cout << Tr("No teachers yet: volkarin-contest teacher add LOGIN --name NAME") << "\n";
      for (const auto& t : teachers) {
        const char* state = t.has_password    ? Tr("password set")
                            : t.setup_pending ? Tr("waiting for the setup address")
                                              : Tr("setup address expired: teacher reset gives a new one");
        std::cout << t.login << "\t" << t.name << "\t" << state << "\n";
      }
      return 0;
    }
    if (c.remove->parsed()) {
      // Looked up first because the classes are found by the teacher's id, which the account
      // holds.
      const auto teacher = accounts.Find(c.login);
      if (!teacher) return Fail(Say("no teacher {}", {c.login}));
      // Their classes go with them: entries, rounds and words are the class's teacher's to keep.
      int deleted = 0;
      // Classes go before the account: if a deletion throws, the teacher is still there and the
      // command can be run again.
      for (const auto& one : store.ClassesOf(teacher->id)) deleted += store.Delete(teacher->id, one.code) ? 1 : 0;
      if (!accounts.Remove(c.login)) return Fail(Say("no teacher {}", {c.login}));
      std::cout << Say("Removed {}: every session of theirs has ended.", {c.login}) << "\n";
      if (deleted > 0) {
        std::cout << Say("Deleted their {} classes with their entries, rounds and word lists.",
                         {std::to_string(deleted)})
                  << "\n";
      }
      return 0;
    }
    if (c.reset->parsed()) {
      const auto made = accounts.Reset(c.login);
      if (!made) return Fail(Say("no teacher {}", {c.login}));
      std::cout << Say("{}: the password and every session have ended.", {made->teacher.login}) << "\n";
      PrintMade(*made, base, clock);
      note_base();
      return 0;
    }
    if (c.add->parsed()) {
      // The normal form is used for both the lookup and the new account, so two spellings of one
      // login meet as the same teacher.
      const auto login = NormalLogin(c.login);
      if (!login) {
        return Fail(Say("{}: not a login; use a-z, 0-9, '.', '_', '-' (at most 64, starting with a letter or digit)",
                        {c.login}));
      }
      if (!NameIsFit(c.name)) return Fail(Tr("--name is too long or has control characters"));
      if (accounts.Find(*login)) return Fail(Say("{} is already a teacher", {*login}));
      PrintMade(accounts.Add({{*login, c.name}}).at(0), base, clock);
      note_base();
      return 0;
    }
    // import: every line checked first; one bad line and nothing is made.
    std::ifstream in(c.file, std::ios::binary);
    if (!in) return Fail(Say("cannot read {}", {c.file}));
    // One byte more than the limit is asked for, to tell a full file from one that is too long:
    // 1048576 bytes pass, while a count of 1048577 is refused below. A shorter file just ends the
    // read early, and gcount gives its true length.
    std::string text(static_cast<std::size_t>(kMaxImportBytes) + 1, '\0');
    in.read(text.data(), kMaxImportBytes + 1);
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > static_cast<std::size_t>(kMaxImportBytes))
      return Fail(Say("{}: too large for a list of teachers", {c.file}));
    // A UTF-8 byte order mark would otherwise become part of the first login, or keep a heading
    // line from being recognised.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::vector<std::pair<std::string, std::string>> teachers;
    std::vector<std::string> refused;
    std::map<std::string, int> seen;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
      // The file is opened as binary, so the CR of a CR LF line end is still there.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const auto where = c.file + ":" + std::to_string(number) + ": ";
      if (!IsUtf8(line)) {
        refused.push_back(where + Tr("not UTF-8; save the file as CSV UTF-8"));
        continue;
      }
      const auto fields = CsvFields(line);
      if (!fields) {
        refused.push_back(where + Tr("a quote is left open"));
        continue;
      }
      if (fields->size() == 1 && fields->front().empty()) continue;  // a blank line
      // A heading line, as a spreadsheet's first row often is.
      if (number == 1 &&
          (fields->front() == "login" || fields->front() == "ログイン" || fields->front() == "ログイン名")) {
        continue;
      }
      if (fields->size() > 2) {
        refused.push_back(where + Tr("more than two fields; write login,name"));
        continue;
      }
      // The order of the checks below matters: the login is tested first because the later ones
      // dereference it. A line gets one reason, the first that applies.
      const auto login = NormalLogin(fields->front());
      const std::string name = fields->size() == 2 ? (*fields)[1] : "";
      if (!login) {
        refused.push_back(where + Say("{}: not a login; use a-z, 0-9, '.', '_', '-' (at most 64, starting with a "
                                      "letter or digit)",
                                      {fields->front()}));
      } else if (const auto twice = seen.find(*login); twice != seen.end()) {
        refused.push_back(where + Say("{} is on line {} already", {*login, std::to_string(twice->second)}));
      } else if (accounts.Find(*login)) {
        refused.push_back(where + Say("{} is already a teacher", {*login}));
      } else if (!NameIsFit(name)) {
        refused.push_back(where + Tr("the name is too long or has control characters"));
      } else {
        // Only accepted lines are remembered, with their number for the message about a repeated
        // login. A line refused for its name does not make a later line with that login a
        // duplicate.
        seen.emplace(*login, number);
        teachers.emplace_back(*login, name);
      }
    }
    for (const auto& r : refused) std::cerr << r << "\n";
    // By now each line has been looked at, so the administrator sees all the refusals in one run
    // and can mend them together.
    if (!refused.empty()) {
      return Fail(Say("{} lines refused; no teacher was made", {std::to_string(refused.size())}));
    }
    if (teachers.empty()) return Fail(Say("{}: no teacher in it", {c.file}));
    // The whole list goes to Add in one call, and the addresses are printed from what it returns.
    for (const auto& made : accounts.Add(teachers)) PrintMade(made, base, clock);
    note_base();
    return 0;
  } catch (const AccountError& e) {
    return Fail(e.what());
  } catch (const StoreError& e) {
    return Fail(e.what());
  }
}

}  // namespace vkc
