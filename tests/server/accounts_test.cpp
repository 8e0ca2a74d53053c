// Teachers' accounts on a temporary store and a clock of the test's own: the password policy,
// the one-time setup address, how a session ends, the limit on sign-ins, and what the file
// keeps (nothing that opens anything).
#include <gtest/gtest.h>
#include <sodium.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>

#include "server/accounts.h"
#include "server/iso_time.h"
#include "server/sqlite_store.h"
#include "tests/support/game_fixture.h"

namespace {

using namespace std::chrono_literals;
using vkc::Accounts;
using vkc::PasswordProblem;

class TestClock final : public vkc::Clock {
 public:
  std::chrono::system_clock::time_point Now() const override { return now; }
  std::chrono::system_clock::time_point now = *vkc::ParseIsoTime("2027-01-15T08:00:00+09:00");
};

class AccountsTest : public ::testing::Test {
 protected:
  AccountsTest() { Open(); }
  void Open(vkc::SignInLimiter::Limits limits = {}) {
    accounts.reset();
    vkc::SqliteStore(dir.File("s.sqlite"), true);  // the store's layout makes the teachers' tables
    accounts = std::make_unique<Accounts>(dir.File("s.sqlite"), clock, vkc::LeastPasswordCost(), limits);
  }
  // A teacher with a password set; the session that setting it began.
  std::string Teacher(const std::string& login, const std::string& password) {
    const auto made = accounts->Add({{login, login + " sensei"}});
    const auto session = accounts->SetPassword(made.at(0).setup_token, password);
    EXPECT_TRUE(session);
    return session.value_or("");
  }
  TempDir dir;
  vkc::SqliteStore store{dir.File("s.sqlite"), true};
  TestClock clock;
  std::unique_ptr<Accounts> accounts;
};

TEST(PasswordPolicy, RefusesShortCommonAndLoginPasswords) {
  const struct {
    std::string password;
    std::string login;
    PasswordProblem expected;
  } cases[] = {
      {"", "tanaka", PasswordProblem::kTooShort},
      {"k7#pQ2x", "tanaka", PasswordProblem::kTooShort},
      {"k7#pQ2xZ", "tanaka", PasswordProblem::kNone},
      // Characters, not bytes: four kana are 12 bytes and still too short; eight are enough.
      {"ひまわり", "tanaka", PasswordProblem::kTooShort},
      {"ひまわりのたねまき", "tanaka", PasswordProblem::kNone},
      {"PassWord", "tanaka", PasswordProblem::kCommon},
      {"12345678", "tanaka", PasswordProblem::kCommon},
      {"zzzzzzzzzzzz", "tanaka", PasswordProblem::kCommon},
      {"Tanaka-2027!", "tanaka", PasswordProblem::kLikeLogin},
      {std::string(256, 'x') + "y", "tanaka", PasswordProblem::kTooLong},
      {std::string(255, 'x') + "y", "tanaka", PasswordProblem::kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(vkc::CheckPassword(c.password, c.login), c.expected) << c.password;
}

TEST(Logins, AreAsciiNamesKeptInLowerCase) {
  const struct {
    std::string given;
    std::optional<std::string> kept;
  } cases[] = {
      {"Tanaka", "tanaka"},
      {"t.suzuki_2-b", "t.suzuki_2-b"},
      {"", std::nullopt},
      {".hidden", std::nullopt},
      {"田中", std::nullopt},
      {"a b", std::nullopt},
      {std::string(64, 'a'), std::string(64, 'a')},
      {std::string(65, 'a'), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(vkc::NormalLogin(c.given), c.kept) << c.given;
}

TEST_F(AccountsTest, TheSetupAddressWorksOnceAndOnlyForSevenDays) {
  const auto made = accounts->Add({{"Tanaka", "田中先生"}, {"suzuki", ""}});
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].teacher.login, "tanaka");
  EXPECT_EQ(made[1].teacher.name, "suzuki");  // no name given: the login shows
  EXPECT_NE(made[0].setup_token, made[1].setup_token);
  EXPECT_GE(made[0].setup_token.size(), 43u);  // 32 random bytes

  clock.now += vkc::kSetupValid - 1s;
  ASSERT_TRUE(accounts->SetupOf(made[0].setup_token));
  EXPECT_THROW(accounts->SetPassword(made[0].setup_token, "short"), vkc::AccountError);
  EXPECT_TRUE(accounts->SetPassword(made[0].setup_token, "k7#pQ2xZ-ok"));
  EXPECT_FALSE(accounts->SetupOf(made[0].setup_token));
  EXPECT_FALSE(accounts->SetPassword(made[0].setup_token, "another-good-one"));
  EXPECT_EQ(accounts->SignIn("tanaka", "k7#pQ2xZ-ok", "192.0.2.1").result, Accounts::SignInResult::kSignedIn);
  EXPECT_EQ(accounts->SignIn("tanaka", "another-good-one", "192.0.2.1").result, Accounts::SignInResult::kRefused);

  clock.now += 1s;  // seven days since it was made
  EXPECT_FALSE(accounts->SetupOf(made[1].setup_token));
  EXPECT_FALSE(accounts->SetPassword(made[1].setup_token, "k7#pQ2xZ-ok"));
  EXPECT_FALSE(accounts->Find("suzuki")->has_password);
  EXPECT_FALSE(accounts->Find("suzuki")->setup_pending);
  // A reset gives a new address, and the old one stays dead.
  const auto again = accounts->Reset("SUZUKI");
  ASSERT_TRUE(again);
  EXPECT_FALSE(accounts->SetupOf(made[1].setup_token));
  EXPECT_TRUE(accounts->SetPassword(again->setup_token, "k7#pQ2xZ-ok"));
}

TEST_F(AccountsTest, MakingManyIsAllOrNothing) {
  accounts->Add({{"tanaka", ""}});
  EXPECT_THROW(accounts->Add({{"sato", ""}, {"Tanaka", ""}}), vkc::AccountError);
  EXPECT_THROW(accounts->Add({{"sato", ""}, {"bad login", ""}}), vkc::AccountError);
  const auto all = accounts->List();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].login, "tanaka");
}

TEST_F(AccountsTest, ASessionEndsAtSignOutAfterTwelveIdleHoursAndAtResetOrRemoval) {
  const std::string first = Teacher("tanaka", "k7#pQ2xZ-ok");
  const auto signed_in = accounts->SignIn("tanaka", "k7#pQ2xZ-ok", "192.0.2.1");
  ASSERT_EQ(signed_in.result, Accounts::SignInResult::kSignedIn);
  const std::string second = signed_in.session_token;
  ASSERT_TRUE(accounts->Session(first));
  EXPECT_EQ(accounts->Session(second)->login, "tanaka");
  EXPECT_NE(accounts->Session(first)->form_token, accounts->Session(second)->form_token);

  accounts->SignOut(first);
  EXPECT_FALSE(accounts->Session(first));
  EXPECT_TRUE(accounts->Session(second));

  // Used within twelve hours, it goes on; twelve hours unused, it has ended.
  clock.now += 11h;
  EXPECT_TRUE(accounts->Session(second));
  clock.now += 11h;
  EXPECT_TRUE(accounts->Session(second));
  clock.now += vkc::kSessionIdle;
  EXPECT_FALSE(accounts->Session(second));
  clock.now -= 1h;  // a clock set back brings nothing back
  EXPECT_FALSE(accounts->Session(second));

  const auto third = accounts->SignIn("tanaka", "k7#pQ2xZ-ok", "192.0.2.1").session_token;
  ASSERT_TRUE(accounts->Session(third));
  const auto reset = accounts->Reset("tanaka");
  ASSERT_TRUE(reset);
  EXPECT_FALSE(accounts->Session(third));
  EXPECT_EQ(accounts->SignIn("tanaka", "k7#pQ2xZ-ok", "192.0.2.1").result, Accounts::SignInResult::kRefused);

  const auto fourth = accounts->SetPassword(reset->setup_token, "n3w-Passphrase");
  ASSERT_TRUE(fourth);
  ASSERT_TRUE(accounts->Session(*fourth));
  EXPECT_TRUE(accounts->Remove("tanaka"));
  EXPECT_FALSE(accounts->Session(*fourth));
  EXPECT_FALSE(accounts->Remove("tanaka"));
}

// Wrong passwords, N at a time: the sequence of answers for a login that exists and one that
// does not is the same, the right password is refused too once the login is limited, and the
// budget comes back with time.
TEST_F(AccountsTest, WrongPasswordsAreLimitedAlikeForLoginsThatExistAndThatDoNot) {
  vkc::SignInLimiter::Limits limits;
  limits.per_login = 4;
  limits.login_refill = 60s;
  limits.per_client = 1000;
  Open(limits);
  Teacher("tanaka", "k7#pQ2xZ-ok");
  const auto answers = [&](const std::string& login, const std::string& client) {
    std::vector<std::pair<Accounts::SignInResult, int>> out;
    for (int i = 0; i < 6; ++i) {
      const auto a = accounts->SignIn(login, "wrong-" + std::to_string(i), client);
      out.emplace_back(a.result, a.retry_after);
    }
    return out;
  };
  const auto existing = answers("tanaka", "192.0.2.1");
  const auto missing = answers("nobody", "192.0.2.2");
  EXPECT_EQ(existing, missing);
  ASSERT_EQ(existing[3].first, Accounts::SignInResult::kRefused);
  ASSERT_EQ(existing[4].first, Accounts::SignInResult::kLimited);
  EXPECT_GT(existing[4].second, 0);
  // From any address, the login stays limited, even with its right password.
  EXPECT_EQ(accounts->SignIn("TANAKA", "k7#pQ2xZ-ok", "198.51.100.7").result, Accounts::SignInResult::kLimited);
  clock.now += 60s;
  EXPECT_EQ(accounts->SignIn("tanaka", "k7#pQ2xZ-ok", "198.51.100.7").result, Accounts::SignInResult::kSignedIn);
  // Signing in gives the attempt back: the teacher never locks themself out.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(accounts->SignIn("tanaka", "k7#pQ2xZ-ok", "198.51.100.7").result, Accounts::SignInResult::kSignedIn);
  }
}

TEST_F(AccountsTest, OneClientWalkingThroughLoginsIsLimited) {
  vkc::SignInLimiter::Limits limits;
  limits.per_login = 100;
  limits.per_client = 5;
  limits.client_refill = 60s;
  Open(limits);
  Teacher("tanaka", "k7#pQ2xZ-ok");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(accounts->SignIn("guess" + std::to_string(i), "x", "192.0.2.9").result, Accounts::SignInResult::kRefused);
  }
  EXPECT_EQ(accounts->SignIn("tanaka", "k7#pQ2xZ-ok", "192.0.2.9").result, Accounts::SignInResult::kLimited);
  EXPECT_EQ(accounts->SignIn("tanaka", "k7#pQ2xZ-ok", "192.0.2.10").result, Accounts::SignInResult::kSignedIn);
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Whoever copies the store's file gets nothing that signs in: every byte of it (and of its
// journal) is searched for the password, the tokens and the form token, and the tables hold
// Argon2id strings and SHA-256 digests only.
TEST_F(AccountsTest, TheStoreHoldsNoPasswordOrTokenInAUsableForm) {
  const std::string password = "k7#pQ2xZ-secret";
  const auto made = accounts->Add({{"tanaka", "田中"}});
  const std::string setup = made[0].setup_token;
  const std::string from_setup = *accounts->SetPassword(setup, password);
  const std::string from_sign_in = accounts->SignIn("tanaka", password, "192.0.2.1").session_token;
  const std::string pending_setup = accounts->Add({{"sato", ""}})[0].setup_token;
  const std::string form_token = accounts->Session(from_sign_in)->form_token;

  std::string bytes;
  for (const char* suffix : {"", "-wal", "-journal"}) bytes += FileBytes(dir.File("s.sqlite") + suffix);
  ASSERT_GT(bytes.size(), 4096u);
  for (const std::string& secret : {password, setup, from_setup, from_sign_in, pending_setup, form_token}) {
    EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
  }

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(dir.File("s.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  const auto column = [&](const char* sql) {
    std::vector<std::string> out;
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(s) == SQLITE_ROW) {
      out.emplace_back(static_cast<const char*>(sqlite3_column_blob(s, 0)), sqlite3_column_bytes(s, 0));
    }
    sqlite3_finalize(s);
    return out;
  };
  const auto sha256 = [](const std::string& text) {
    std::string out(crypto_hash_sha256_BYTES, '\0');
    crypto_hash_sha256(reinterpret_cast<unsigned char*>(out.data()),
                       reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return out;
  };
  const auto hashes = column("SELECT password FROM teachers WHERE password IS NOT NULL");
  ASSERT_EQ(hashes.size(), 1u);
  EXPECT_EQ(hashes[0].rfind("$argon2id$", 0), 0u) << hashes[0];
  EXPECT_EQ(crypto_pwhash_str_verify(hashes[0].c_str(), password.data(), password.size()), 0);
  EXPECT_EQ(column("SELECT token_hash FROM teacher_setups"), std::vector<std::string>{sha256(pending_setup)});
  auto sessions = column("SELECT token_hash FROM teacher_sessions");
  std::sort(sessions.begin(), sessions.end());
  auto expected = std::vector<std::string>{sha256(from_setup), sha256(from_sign_in)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sessions, expected);
  sqlite3_close(db);
  // And the store's own opening still takes the file with the teachers' tables in it.
  EXPECT_NO_THROW(vkc::SqliteStore(dir.File("s.sqlite"), false));
}

}  // namespace
