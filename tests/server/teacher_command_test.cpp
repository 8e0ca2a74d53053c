// The administrator's teacher commands, run as the real volkarin-contest: the one-time
// addresses they print work once in the store, an import with a bad line makes nobody, and a
// reset ends the teacher's sessions.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <regex>

#include "server/accounts.h"
#include "server/sqlite_store.h"
#include "tests/support/game_fixture.h"

namespace {

// One finished run; status is the exit code, or -1 when the run did not end by exiting.
struct Ran {
  int status;
  std::string out, err;
};

// Runs the program through the shell and collects what it printed. Arguments are put in single
// quotes, so none may contain one. Each run overwrites out.txt and err.txt, which is why both are
// read into the result before returning.
Ran Command(const TempDir& dir, const std::vector<std::string>& args,
            const std::string& locale = "LC_ALL=C.UTF-8 LANGUAGE=") {
  // A program that hangs is ended after 60 seconds and shows up as a wrong status instead of
  // stopping the tests. The time zone is fixed at nine hours ahead of UTC, so printed times do not
  // depend on the machine.
  std::string command = "timeout -s TERM 60 env TZ=JST-9 " + locale + " " + std::string(VOLKARIN_CONTEST_EXE);
  for (const auto& a : args) command += " '" + a + "'";
  // With empty input, a command that tried to ask something would meet the end of the file rather
  // than wait for a keyboard.
  command += " >'" + dir.File("out.txt") + "' 2>'" + dir.File("err.txt") + "' </dev/null";
  const int status = std::system(command.c_str());
  // std::system gives a wait status, not the exit code, so it has to be unpacked before it can be
  // compared with 2.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.Read("out.txt"), dir.Read("err.txt")};
}

// The tokens of the setup addresses a command printed, in order.
std::vector<std::string> Tokens(const std::string& out) {
  std::vector<std::string> tokens;
  // The newline is part of the pattern, so a token longer than 43 characters is not taken in part.
  // The regex is a named object because the iterators keep pointing to it.
  const std::regex address("/teacher/setup/([A-Za-z0-9_-]{43})\n");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), address); it != std::sregex_iterator(); ++it) {
    tokens.push_back((*it)[1]);
  }
  return tokens;
}

// One story in which every step builds on the store the last one left, so the order matters. The
// blocks that open the store directly are scoped, which closes it again before the next command
// runs.
TEST(TeacherCommands, AddListResetAndRemove) {
  const TempDir dir;
  const std::string db = dir.File("school.sqlite");
  Ran run = Command(dir, {"teacher", "list", "--db", db});
  EXPECT_EQ(run.status, 2) << "no store yet: nothing made by a list";
  EXPECT_NE(run.err.find("cannot open the store"), std::string::npos) << run.err;

  // Typed with a capital here, while the output and later lookups have tanaka: the login is kept
  // in lower case.
  run = Command(dir, {"teacher", "add", "Tanaka", "--name", "田中 花子", "--db", db});
  ASSERT_EQ(run.status, 0) << run.err;
  auto tokens = Tokens(run.out);
  // Stops the test here if no address was printed, since tokens[0] is used further down.
  ASSERT_EQ(tokens.size(), 1u) << run.out;
  EXPECT_TRUE(std::regex_search(run.out, std::regex("^tanaka \\(田中 花子\\): open this address once to set a "
                                                    "password, by 20[0-9-]{8} [0-9:]{5}:\n  /teacher/setup/")))
      << run.out;
  // No site address is known yet, so only the path is printed, together with a hint to give one.
  EXPECT_NE(run.out.find("give --url https://... once"), std::string::npos);

  // The address given once is kept, and written before every address after.
  run = Command(dir, {"teacher", "--db", db, "add", "sato", "--url", "https://contest.school.example/"},
                "LC_ALL= LC_MESSAGES= LANGUAGE= LANG=ja_JP.UTF-8");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("sato（sato）: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n  https://contest.school.example/teacher/setup/"), std::string::npos) << run.out;
  tokens.push_back(Tokens(run.out).at(0));

  // Each of these must exit with 2 and say why. None may leave a trace: the list further down
  // still has only sato and tanaka, without the x whose address was refused.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } refused[] = {
      {{"add", "tanaka"}, "tanaka is already a teacher"},
      {{"add", "田中"}, "田中: not a login"},
      {{"add", "x", "--url", "contest.school.example"}, "--url contest.school.example: not an address"},
      {{"remove", "nobody"}, "no teacher nobody"},
      {{"reset", "nobody"}, "no teacher nobody"},
  };
  for (const auto& c : refused) {
    std::vector<std::string> args = {"teacher", "--db", db};
    args.insert(args.end(), c.args.begin(), c.args.end());
    run = Command(dir, args);
    EXPECT_EQ(run.status, 2) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }

  // The printed address is the one the store knows, and it works once.
  vkc::SystemClock clock;
  {
    vkc::SqliteStore store(db, false);
    vkc::Accounts accounts(db, clock, vkc::LeastPasswordCost());
    ASSERT_TRUE(accounts.SetupOf(tokens[0]));
    EXPECT_EQ(accounts.SetupOf(tokens[0])->login, "tanaka");
    EXPECT_TRUE(accounts.SetPassword(tokens[0], "k7#pQ2xZ-ok"));
  }
  // The rows come sorted by login, not by when they were added, and tanaka's state has changed
  // because the password was set through the printed address.
  run = Command(dir, {"teacher", "--db", db, "list"});
  EXPECT_EQ(run.out, "sato\tsato\twaiting for the setup address\ntanaka\t田中 花子\tpassword set\n");

  // Declared outside the block because the same token is tried again after the reset.
  std::string session;
  {
    vkc::SqliteStore store(db, false);
    vkc::Accounts accounts(db, clock, vkc::LeastPasswordCost());
    session = accounts.SignIn("tanaka", "k7#pQ2xZ-ok", "192.0.2.1").session_token;
    // Shows that the session worked before the reset; otherwise its refusal afterwards would prove
    // nothing.
    ASSERT_TRUE(accounts.Session(session));
  }
  run = Command(dir, {"teacher", "--db", db, "reset", "tanaka"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The reset prints a new address. The check below expects the full site address although this
  // command was not given one, so it must come from the store.
  const std::string fresh = Tokens(run.out).at(0);
  EXPECT_NE(run.out.find("https://contest.school.example/teacher/setup/" + fresh), std::string::npos);
  {
    vkc::SqliteStore store(db, false);
    vkc::Accounts accounts(db, clock, vkc::LeastPasswordCost());
    EXPECT_FALSE(accounts.Session(session));
    // The old password is refused from the moment of the reset, before the new address has been
    // used.
    EXPECT_EQ(accounts.SignIn("tanaka", "k7#pQ2xZ-ok", "192.0.2.1").result, vkc::Accounts::SignInResult::kRefused);
    EXPECT_TRUE(accounts.SetupOf(fresh));
  }
  // A removed teacher's classes go with them, and their number is never anyone's again.
  vkc::TeacherId tanaka_id = 0;
  std::string code;
  {
    vkc::SqliteStore store(db, false);
    vkc::Accounts accounts(db, clock, vkc::LeastPasswordCost());
    // Read while the teacher still exists, as the number cannot be looked up by login after the
    // removal.
    tanaka_id = accounts.Find("tanaka")->id;
    vkc::ClassSettings settings;
    settings.title = "3-1";
    code = store.Make(tanaka_id, settings).code;
  }
  // Capitals again: a removal finds the teacher whatever the case. The class made just before is
  // the one the message counts.
  run = Command(dir, {"teacher", "--db", db, "remove", "TANAKA"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("1 classes"), std::string::npos) << run.out;
  EXPECT_EQ(Command(dir, {"teacher", "--db", db, "list"}).out, "sato\tsato\twaiting for the setup address\n");
  // Added right after the removal, when a store that reused numbers would hand out tanaka's. With
  // the same number, suzuki could come to own whatever was left behind.
  EXPECT_EQ(Command(dir, {"teacher", "--db", db, "add", "suzuki"}).status, 0);
  {
    vkc::SqliteStore store(db, false);
    vkc::Accounts accounts(db, clock, vkc::LeastPasswordCost());
    EXPECT_FALSE(store.Find(tanaka_id, code));
    EXPECT_NE(accounts.Find("suzuki")->id, tanaka_id);
  }
}

// Tries a file with faulty lines, then a sound file that clashes with an existing teacher, then
// the same file without the clash. Only the last may make anyone.
TEST(TeacherCommands, ImportMakesEveryoneOrNobody) {
  const TempDir dir;
  const std::string db = dir.File("school.sqlite");
  // Excel's "CSV UTF-8": a byte-order mark, a heading, CR LF, a quoted name with a comma.
  dir.Write("staff.csv",
            "\xEF\xBB\xBFlogin,name\r\nito,伊藤 一郎\r\n\r\nkato,\"加藤, 二郎\"\r\nmori\r\nTanaka,田中\r\n");
  dir.Write("bad.csv",
            "yamada,山田\n"
            "bad login,名前\n"
            "ueda,上田,3年\n"
            "YAMADA,山田ふたたび\n"
            "\x83\x65\x83\x58\x83\x67,CP932\n"
            "noda,\"野田\n");
  // This teacher exists beforehand so that the row Tanaka in staff.csv clashes with the store, in
  // spite of its capital.
  Ran run = Command(dir, {"teacher", "--db", db, "add", "tanaka"});
  ASSERT_EQ(run.status, 0) << run.err;
  run = Command(dir, {"teacher", "--db", db, "import", dir.File("bad.csv")});
  EXPECT_EQ(run.status, 2);
  const std::string bad = dir.File("bad.csv");
  for (const std::string& line :
       {bad + ":2: bad login: not a login", bad + ":3: more than two fields", bad + ":4: yamada is on line 1 already",
        bad + ":5: not UTF-8", bad + ":6: a quote is left open", std::string("5 lines refused; no teacher was made")}) {
    EXPECT_NE(run.err.find(line), std::string::npos) << line << "\n" << run.err;
  }
  // No address may be printed for teachers who were not made.
  EXPECT_TRUE(run.out.empty());
  run = Command(dir, {"teacher", "--db", db, "import", dir.File("staff.csv")});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("staff.csv:6: tanaka is already a teacher"), std::string::npos) << run.err;
  // The rows for ito, kato and mori were good, yet one bad row keeps all of them out.
  EXPECT_EQ(Command(dir, {"teacher", "--db", db, "list"}).out, "tanaka\ttanaka\twaiting for the setup address\n");

  dir.Write("staff.csv", "\xEF\xBB\xBFlogin,name\r\nito,伊藤 一郎\r\n\r\nkato,\"加藤, 二郎\"\r\nmori\r\n");
  run = Command(dir, {"teacher", "--db", db, "import", dir.File("staff.csv")});
  ASSERT_EQ(run.status, 0) << run.err;
  // Three addresses from five lines: the heading and the empty line make no teacher.
  EXPECT_EQ(Tokens(run.out).size(), 3u) << run.out;
  EXPECT_NE(run.out.find("kato (加藤, 二郎): "), std::string::npos) << run.out;
  // The comma inside the quotes has stayed part of kato's name, and mori, given without a name, is
  // listed under the login.
  EXPECT_EQ(Command(dir, {"teacher", "--db", db, "list"}).out,
            "ito\t伊藤 一郎\twaiting for the setup address\n"
            "kato\t加藤, 二郎\twaiting for the setup address\n"
            "mori\tmori\twaiting for the setup address\n"
            "tanaka\ttanaka\twaiting for the setup address\n");
}

}  // namespace
