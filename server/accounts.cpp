/*
 * Keeps teachers' accounts in the store's SQLite file and takes each from a setup token to a
 * password to a session. Add and Reset hand out a setup token, SetPassword trades it for a
 * password and a first session, SignIn opens further ones, and Session answers for them until they
 * idle too long or SignOut ends them. Tokens reach the tables as hashes, so a lookup hashes what
 * it was given first. The methods share one connection under db_mutex_; passwords are hashed and
 * verified outside that lock, since Argon2id is slow.
 */
#include "server/accounts.h"

#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <semaphore>

#include "server/messages.h"

namespace vkc {
namespace {

// A session's last use is written again only after this long: a teacher's every click is not a
// write, and the idle limit is late by at most this.
constexpr std::int64_t kTouchEvery = 60;

// The commonest passwords, and the ones a Japanese school's staff would reach for first. A
// password is refused when it is one of these, ignoring case.
constexpr std::array<std::string_view, 64> kCommonPasswords = {
    "password",   "password1",     "password123", "passw0rd",   "p@ssw0rd", "12345678", "123456789", "1234567890",
    "0123456789", "87654321",      "11111111",    "00000000",   "12341234", "11223344", "qwertyui",  "qwerty123",
    "qwertyuiop", "asdfghjk",      "asdfasdf",    "zxcvbnm1",   "1q2w3e4r", "1qaz2wsx", "abcd1234",  "abc12345",
    "abcdefgh",   "aaaaaaaa",      "iloveyou",    "sunshine",   "princess", "football", "baseball",  "welcome1",
    "letmein1",   "trustno1",      "dragon12",    "superman",   "starwars", "whatever", "changeme",  "master12",
    "computer",   "internet",      "sakura123",   "sakurasaku", "doraemon", "pokemon1", "nihongo1",  "gakkou123",
    "sensei123",  "teacher1",      "teacher123",  "school123",  "kyoushi1", "volkarin", "volkarin1", "contest1",
    "admin123",   "administrator", "secret12",    "monkey12",   "shadow12", "michael1", "jennifer",  "hello123"};

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// sodium_base64_encoded_len counts the closing NUL, so the string is cut back at it: 32 bytes need
// a buffer of 44 and give 43 characters.
std::string Base64Url(const unsigned char* bytes, std::size_t size) {
  std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(out.find('\0'));
  return out;
}

// Makes both setup and session tokens: 32 random bytes cannot be guessed, so the store can keep a
// fast SHA-256 of them where passwords need Argon2id.
std::string NewToken() {
  std::array<unsigned char, 32> bytes;
  randombytes_buf(bytes.data(), bytes.size());
  std::string token = Base64Url(bytes.data(), bytes.size());
  sodium_memzero(bytes.data(), bytes.size());
  return token;
}

// What the store keeps of a token: its SHA-256, which opens nothing.
std::string TokenHash(const std::string& token) {
  // The result is 32 raw bytes, zeros possibly among them, so it is built with an explicit length
  // and bound with BindBlob, not as text.
  std::array<unsigned char, crypto_hash_sha256_BYTES> hash;
  crypto_hash_sha256(hash.data(), reinterpret_cast<const unsigned char*>(token.data()), token.size());
  return std::string(reinterpret_cast<const char*>(hash.data()), hash.size());
}

// Argon2id uses tens of megabytes each time: a burst of sign-ins waits its turn rather than
// taking the machine's memory.
std::counting_semaphore<2> hashing(2);

// Holds one of the two places for a scope. The destructor gives it back even when Hash throws;
// otherwise two failures would block later sign-ins for good.
struct HashingTurn {
  HashingTurn() { hashing.acquire(); }
  ~HashingTurn() { hashing.release(); }
};

// A prepared statement for one scope, finalized even when something throws. Parameters count from
// 1, columns from 0. Binds return the statement, so a temporary can be prepared, bound and stepped
// in one expression.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) throw StoreError(sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& Bind(int i, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes now: callers bind temporaries such as
    // TokenHash(...), which may be gone before a later Step.
    sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& BindBlob(int i, const std::string& bytes) {
    sqlite3_bind_blob(stmt_, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Bind(int i, std::int64_t value) {
    sqlite3_bind_int64(stmt_, i, value);
    return *this;
  }
  // True for a row, false when finished. A broken constraint becomes AccountError, which Add
  // reports as a taken login. An extended code keeps the primary one in its low byte: 2067, a
  // UNIQUE violation, & 0xFF is 19, SQLITE_CONSTRAINT.
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    if (rc == SQLITE_CONSTRAINT || (rc & 0xFF) == SQLITE_CONSTRAINT) throw AccountError(sqlite3_errmsg(db_));
    throw StoreError(sqlite3_errmsg(db_));
  }
  std::int64_t Int(int i) { return sqlite3_column_int64(stmt_, i); }
  bool Null(int i) { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
  std::string Text(int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    return p == nullptr ? std::string() : std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)));
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

void Exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string why = message != nullptr ? message : "unknown";
    sqlite3_free(message);
    throw StoreError(why);
  }
}

// One transaction, rolled back when `work` throws.
template <typename Work>
auto InTransaction(sqlite3* db, Work&& work) {
  // IMMEDIATE takes the write lock at the start, so waiting for another connection's write happens
  // here, not halfway through `work`. The caller must hold db_mutex_, or another thread's
  // statements would fall inside this transaction. `work` has to return a value, hence `return 0`
  // in some callers.
  Exec(db, "BEGIN IMMEDIATE");
  try {
    auto result = work();
    Exec(db, "COMMIT");
    return result;
  } catch (...) {
    // Called directly, with its result ignored, so that a failed rollback cannot replace the
    // exception being passed on.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

Teacher TeacherOfRow(Statement& s) {
  // Columns: id, login, name, password IS NOT NULL, a working setup
  return Teacher{s.Int(0), s.Text(1), s.Text(2), s.Int(3) != 0, s.Int(4) != 0};
}

}  // namespace

// No foreign keys tie these tables together, so deleting a teacher means deleting the setup and
// session rows too, as Remove does.
const char* const kAccountTables =
    "CREATE TABLE IF NOT EXISTS teachers ("
    // AUTOINCREMENT: a removed teacher's number is never given to a new one, so nothing left
    // under it could ever become someone else's.
    "  id INTEGER PRIMARY KEY AUTOINCREMENT, login TEXT NOT NULL UNIQUE, name TEXT NOT NULL,"
    "  password TEXT,"  // crypto_pwhash_str's Argon2id string; NULL until the teacher sets one
    "  made INTEGER NOT NULL);"
    // At most one working setup address a teacher; kept as the SHA-256 of its token.
    "CREATE TABLE IF NOT EXISTS teacher_setups ("
    "  teacher INTEGER PRIMARY KEY, token_hash BLOB NOT NULL UNIQUE, expires INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS teacher_sessions ("
    "  token_hash BLOB PRIMARY KEY, teacher INTEGER NOT NULL, last_used INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS teacher_sessions_of ON teacher_sessions (teacher);";

PasswordCost LeastPasswordCost() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

// Gives the one spelling under which a login is stored and looked up: "Tanaka.K" becomes
// "tanaka.k", while "_tanaka", an empty text and one with a space give nullopt. The empty check
// comes first because front() needs a character.
std::optional<std::string> NormalLogin(std::string_view text) {
  if (text.empty() || text.size() > 64) return std::nullopt;
  std::string login = Lower(text);
  if (!std::isalnum(static_cast<unsigned char>(login.front()))) return std::nullopt;
  for (const char c : login) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!ok) return std::nullopt;
  }
  return login;
}

PasswordProblem CheckPassword(std::string_view password, std::string_view login) {
  if (password.size() > 256) return PasswordProblem::kTooLong;
  // Characters, not bytes: eight kana are eight characters.
  std::size_t characters = 0;
  // Counts the bytes that start a UTF-8 character by leaving out those of the form 10xxxxxx: あ is
  // E3 81 82 and counts once, so eight kana are 24 bytes but 8 characters.
  for (const char c : password) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (characters < 8) return PasswordProblem::kTooShort;
  const std::string lower = Lower(password);
  if (std::find(kCommonPasswords.begin(), kCommonPasswords.end(), lower) != kCommonPasswords.end()) {
    return PasswordProblem::kCommon;
  }
  // One character over and over is the commonest of all, whatever its length.
  if (std::all_of(lower.begin(), lower.end(), [&](char c) { return c == lower.front(); })) {
    return PasswordProblem::kCommon;
  }
  // Refused when the login stands anywhere in it: for login "sato", "MySato2024" is kLikeLogin. An
  // empty login is skipped, since an empty string is found in every text and would refuse them
  // all.
  if (!login.empty() && lower.find(Lower(login)) != std::string::npos) return PasswordProblem::kLikeLogin;
  return PasswordProblem::kNone;
}

Accounts::Accounts(const std::string& path, const Clock& clock, PasswordCost cost, SignInLimiter::Limits limits)
    : clock_(clock), cost_(cost), limiter_(limits) {
  if (sodium_init() < 0) throw StoreError("libsodium could not start");
  // Without SQLITE_OPEN_CREATE a wrong path fails here instead of leaving a new empty file.
  // NOMUTEX turns off SQLite's own locking of the connection, so db_mutex_ must be held wherever
  // db_ is used after construction.
  const int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const std::string why = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    throw StoreError("cannot open the store " + path + ": " + why);
  }
  try {
    sqlite3_busy_timeout(db_, 10'000);
    Exec(db_, "PRAGMA synchronous = FULL");
    // The store's layout makes the tables: a file no server has opened yet is not taken here.
    Statement tables(db_, "SELECT count(*) FROM sqlite_master WHERE name = 'teacher_sessions'");
    if (!tables.Step() || tables.Int(0) == 0) {
      throw StoreError(
          Say("{} is not a store of this server, or one of an older one; start the server on it once", {path}));
    }
    // A hash of a password nobody has, at the same cost as the real ones.
    dummy_hash_ = Hash(NewToken());
  } catch (...) {
    sqlite3_close(db_);
    throw;
  }
}

Accounts::~Accounts() { sqlite3_close(db_); }

std::int64_t Accounts::NowSeconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(clock_.Now().time_since_epoch()).count();
}

// The string returned holds the salt and cost beside the hash, so SignIn verifies without cost_,
// and hashes made at another cost go on working. Call it without db_mutex_, as it may wait for a
// turn.
std::string Accounts::Hash(const std::string& password) {
  char out[crypto_pwhash_STRBYTES];
  HashingTurn turn;
  if (crypto_pwhash_str(out, password.data(), password.size(), cost_.ops, cost_.memory) != 0) {
    throw StoreError("out of memory for a password's hash");
  }
  return out;
}

std::vector<Accounts::Made> Accounts::Add(const std::vector<std::pair<std::string, std::string>>& teachers) {
  std::vector<Made> made;
  // A bad login is refused here, before anything is written. Two that normalize alike, "Sato" and
  // "sato", pass here and meet the UNIQUE login below, which rolls back the whole list.
  for (const auto& [given, name] : teachers) {
    const auto login = NormalLogin(given);
    if (!login) throw AccountError("not a login: " + given);
    made.push_back({Teacher{0, *login, name.empty() ? *login : name, false, true}, NewToken()});
  }
  const std::int64_t now = NowSeconds();
  const std::int64_t expires = now + std::chrono::seconds(kSetupValid).count();
  std::lock_guard lock(db_mutex_);
  return InTransaction(db_, [&] {
    for (auto& m : made) {
      Statement add(db_, "INSERT INTO teachers (login, name, password, made) VALUES (?, ?, NULL, ?)");
      add.Bind(1, m.teacher.login).Bind(2, m.teacher.name).Bind(3, now);
      try {
        add.Step();
      } catch (const AccountError&) {
        throw AccountError("the login is taken: " + m.teacher.login);
      }
      // The setup row needs the id, which exists once this insert is done; db_mutex_ keeps other
      // inserts from coming between.
      m.teacher.id = sqlite3_last_insert_rowid(db_);
      Statement setup(db_, "INSERT INTO teacher_setups (teacher, token_hash, expires) VALUES (?, ?, ?)");
      setup.Bind(1, m.teacher.id).BindBlob(2, TokenHash(m.setup_token)).Bind(3, expires);
      setup.Step();
    }
    return made;
  });
}

std::vector<Teacher> Accounts::List() {
  std::lock_guard lock(db_mutex_);
  Statement s(db_,
              "SELECT t.id, t.login, t.name, t.password IS NOT NULL,"
              " EXISTS (SELECT 1 FROM teacher_setups u WHERE u.teacher = t.id AND u.expires > ?)"
              " FROM teachers t ORDER BY t.login");
  s.Bind(1, NowSeconds());
  std::vector<Teacher> out;
  while (s.Step()) out.push_back(TeacherOfRow(s));
  return out;
}

std::optional<Teacher> Accounts::Find(const std::string& login) {
  const auto normal = NormalLogin(login);
  if (!normal) return std::nullopt;
  std::lock_guard lock(db_mutex_);
  Statement s(db_,
              "SELECT t.id, t.login, t.name, t.password IS NOT NULL,"
              " EXISTS (SELECT 1 FROM teacher_setups u WHERE u.teacher = t.id AND u.expires > ?)"
              " FROM teachers t WHERE t.login = ?");
  s.Bind(1, NowSeconds()).Bind(2, *normal);
  if (!s.Step()) return std::nullopt;
  return TeacherOfRow(s);
}

bool Accounts::Remove(const std::string& login) {
  // Find locks db_mutex_ itself, and a std::mutex cannot be locked twice by one thread, so it runs
  // before the lock. If the teacher is removed in between, the deletes match nothing, as ids are
  // not reused.
  const auto teacher = Find(login);
  if (!teacher) return false;
  std::lock_guard lock(db_mutex_);
  return InTransaction(db_, [&] {
    for (const char* sql : {"DELETE FROM teacher_sessions WHERE teacher = ?",
                            "DELETE FROM teacher_setups WHERE teacher = ?", "DELETE FROM teachers WHERE id = ?"}) {
      Statement s(db_, sql);
      s.Bind(1, teacher->id).Step();
    }
    return true;
  });
}

std::optional<Accounts::Made> Accounts::Reset(const std::string& login) {
  auto teacher = Find(login);
  if (!teacher) return std::nullopt;
  Made made{*teacher, NewToken()};
  made.teacher.has_password = false;
  made.teacher.setup_pending = true;
  const std::int64_t expires = NowSeconds() + std::chrono::seconds(kSetupValid).count();
  std::lock_guard lock(db_mutex_);
  InTransaction(db_, [&] {
    Statement(db_, "DELETE FROM teacher_sessions WHERE teacher = ?").Bind(1, teacher->id).Step();
    Statement(db_, "UPDATE teachers SET password = NULL WHERE id = ?").Bind(1, teacher->id).Step();
    // teacher is the primary key, so REPLACE puts this in place of the earlier setup row, and an
    // address given out before stops working at once.
    Statement(db_, "INSERT OR REPLACE INTO teacher_setups (teacher, token_hash, expires) VALUES (?, ?, ?)")
        .Bind(1, teacher->id)
        .BindBlob(2, TokenHash(made.setup_token))
        .Bind(3, expires)
        .Step();
    return 0;
  });
  return made;
}

// Looking does not use the token up, so a setup page can be opened again. Unknown and expired
// tokens both give nullopt. A row found is a working setup, hence the constant 1 as last column.
std::optional<Teacher> Accounts::SetupOf(const std::string& setup_token) {
  std::lock_guard lock(db_mutex_);
  Statement s(db_,
              "SELECT t.id, t.login, t.name, t.password IS NOT NULL, 1 FROM teacher_setups u"
              " JOIN teachers t ON t.id = u.teacher WHERE u.token_hash = ? AND u.expires > ?");
  s.BindBlob(1, TokenHash(setup_token)).Bind(2, NowSeconds());
  if (!s.Step()) return std::nullopt;
  return TeacherOfRow(s);
}

std::optional<std::string> Accounts::SetPassword(const std::string& setup_token, const std::string& password) {
  const auto teacher = SetupOf(setup_token);
  if (!teacher) return std::nullopt;
  if (CheckPassword(password, teacher->login) != PasswordProblem::kNone) {
    throw AccountError("the password is refused");
  }
  const std::string hash = Hash(password);
  const std::string session = NewToken();
  const std::int64_t now = NowSeconds();
  std::lock_guard lock(db_mutex_);
  const bool used = InTransaction(db_, [&] {
    // Taken once: of two forms sent at once with the same address, one sets the password.
    Statement take(db_, "DELETE FROM teacher_setups WHERE token_hash = ? AND expires > ? AND teacher = ?");
    take.BindBlob(1, TokenHash(setup_token)).Bind(2, now).Bind(3, teacher->id).Step();
    // The token may have expired, been replaced or been used while the password was hashed; then
    // no row goes, nothing else is written and the caller gets nullopt.
    if (sqlite3_changes(db_) != 1) return false;
    Statement(db_, "UPDATE teachers SET password = ? WHERE id = ?").Bind(1, hash).Bind(2, teacher->id).Step();
    // The old sessions go before the new one is added, or this would delete that too.
    Statement(db_, "DELETE FROM teacher_sessions WHERE teacher = ?").Bind(1, teacher->id).Step();
    Statement(db_, "INSERT INTO teacher_sessions (token_hash, teacher, last_used) VALUES (?, ?, ?)")
        .BindBlob(1, TokenHash(session))
        .Bind(2, teacher->id)
        .Bind(3, now)
        .Step();
    return true;
  });
  if (!used) return std::nullopt;
  return session;
}

Accounts::SignInAnswer Accounts::SignIn(const std::string& login, const std::string& password,
                                        const std::string& client) {
  // Counted by the login as typed (lower case, cut to a login's length), whether it exists or not.
  const std::string key = Lower(std::string_view(login).substr(0, 64));
  // Asked before the store or Argon2id is touched, so a limited attempt costs neither a query nor
  // a hash.
  if (const int wait = limiter_.Take(key, client, clock_.Monotonic()); wait > 0) {
    return {SignInResult::kLimited, "", wait};
  }
  std::optional<std::pair<TeacherId, std::string>> known;
  if (const auto normal = NormalLogin(login)) {
    std::lock_guard lock(db_mutex_);
    Statement s(db_, "SELECT id, password FROM teachers WHERE login = ? AND password IS NOT NULL");
    s.Bind(1, *normal);
    if (s.Step()) known.emplace(s.Int(0), s.Text(1));
  }
  bool right = false;
  {
    HashingTurn turn;
    const std::string& hash = known ? known->second : dummy_hash_;
    // The verify stands left of && so that it runs in either case; known.has_value() then keeps a
    // match with the dummy hash from signing anyone in.
    right = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0 && known.has_value();
  }
  if (!right) return {SignInResult::kRefused, "", 0};
  limiter_.GiveBack(key, client);
  const std::string session = NewToken();
  const std::int64_t now = NowSeconds();
  std::lock_guard lock(db_mutex_);
  InTransaction(db_, [&] {
    // Sessions left idle past their time go as another begins.
    Statement(db_, "DELETE FROM teacher_sessions WHERE last_used <= ?")
        .Bind(1, now - std::chrono::seconds(kSessionIdle).count())
        .Step();
    Statement(db_, "INSERT INTO teacher_sessions (token_hash, teacher, last_used) VALUES (?, ?, ?)")
        .BindBlob(1, TokenHash(session))
        .Bind(2, known->first)
        .Bind(3, now)
        .Step();
    return 0;
  });
  return {SignInResult::kSignedIn, session, 0};
}

std::optional<SignedIn> Accounts::Session(const std::string& session_token) {
  if (session_token.empty()) return std::nullopt;
  const std::string hash = TokenHash(session_token);
  const std::int64_t now = NowSeconds();
  std::lock_guard lock(db_mutex_);
  // Because of the join, a session whose teacher row is gone is answered like an unknown token.
  Statement s(db_,
              "SELECT s.last_used, t.id, t.login, t.name FROM teacher_sessions s JOIN teachers t ON t.id = s.teacher"
              " WHERE s.token_hash = ?");
  s.BindBlob(1, hash);
  if (!s.Step()) return std::nullopt;
  const std::int64_t last_used = s.Int(0);
  SignedIn in{s.Int(1), s.Text(2), s.Text(3), FormTokenOf(session_token)};
  // Expiry is settled before the touch below, or a late visit would revive the session.
  if (now - last_used >= std::chrono::seconds(kSessionIdle).count()) {
    Statement(db_, "DELETE FROM teacher_sessions WHERE token_hash = ?").BindBlob(1, hash).Step();
    return std::nullopt;
  }
  if (now - last_used >= kTouchEvery) {
    Statement(db_, "UPDATE teacher_sessions SET last_used = ? WHERE token_hash = ?")
        .Bind(1, now)
        .BindBlob(2, hash)
        .Step();
  }
  return in;
}

void Accounts::SignOut(const std::string& session_token) {
  std::lock_guard lock(db_mutex_);
  Statement(db_, "DELETE FROM teacher_sessions WHERE token_hash = ?").BindBlob(1, TokenHash(session_token)).Step();
}

std::string Accounts::FormTokenOf(const std::string& session_token) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> hash;
  // The prefix keeps this hash apart from TokenHash: without it the form token would be the Base64
  // of the very value stored in teacher_sessions.
  const std::string input = "volkarin form token\n" + session_token;
  crypto_hash_sha256(hash.data(), reinterpret_cast<const unsigned char*>(input.data()), input.size());
  return Base64Url(hash.data(), hash.size());
}

bool Accounts::SameToken(const std::string& a, const std::string& b) {
  // sodium_memcmp reads a.size() bytes from both, so the sizes must be compared first; its time
  // does not tell where they differ. Two empty strings are equal.
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace vkc
