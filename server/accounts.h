// The school's teachers and how they prove who they are: accounts made by the administrator,
// one-time setup addresses, passwords, sessions, and the limit on sign-in attempts. Nothing the
// store keeps opens anything: passwords only as Argon2id hashes, setup and session tokens only
// as their SHA-256.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/class_book.h"
#include "server/handlers.h"
#include "server/sign_in_limit.h"

struct sqlite3;

namespace vkc {

/// The teachers' tables: made by the store's layout (sqlite_store.cpp) in the step that brings the
/// classes, so every store that has classes has them.
extern const char* const kAccountTables;

/// How long a one-time setup address works, and how long a session lasts unused.
inline constexpr std::chrono::hours kSetupValid{7 * 24};
inline constexpr std::chrono::hours kSessionIdle{12};

/// What Argon2id spends on one password: libsodium's "interactive" cost (64 MiB, a fraction of a
/// second) in the server; tests may pass libsodium's least to keep fast.
struct PasswordCost {
  unsigned long long ops = 2;
  std::size_t memory = 64u << 20;
};
PasswordCost LeastPasswordCost();

struct Teacher {
  TeacherId id = 0;
  std::string login;
  std::string name;
  bool has_password = false;
  bool setup_pending = false;  // a one-time address that still works
};

/// A login as the administrator gives it: 1–64 of a–z, 0–9, '.', '_', '-', starting with a
/// letter or digit. Upper case is taken and kept as lower case.
std::optional<std::string> NormalLogin(std::string_view text);

enum class PasswordProblem { kNone, kTooShort, kTooLong, kCommon, kLikeLogin };
/// At least 8 characters (not bytes), at most 256 bytes, not one of the commonest, not the login.
PasswordProblem CheckPassword(std::string_view password, std::string_view login);

/// A refusal the administrator reads: which line, which login, why.
struct AccountError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct SignedIn {
  TeacherId teacher = 0;
  std::string login;
  std::string name;
  /// The token every form of this session carries: made from the session's own token, so it
  /// is never stored and differs for each session.
  std::string form_token;
};

class Accounts {
 public:
  /// Opens the teachers' tables in the store's file (which must exist: the store made it),
  /// creating them with the store's layout when they are not there. Throws StoreError.
  Accounts(const std::string& path, const Clock& clock, PasswordCost cost = {},
           SignInLimiter::Limits limits = SignInLimiter::Limits{});
  ~Accounts();
  Accounts(const Accounts&) = delete;
  Accounts& operator=(const Accounts&) = delete;

  // The administrator's: each one-time token returned is shown once and never kept as it is.
  struct Made {
    Teacher teacher;
    std::string setup_token;
  };
  /// Makes each (login, name) in one transaction: all or, with AccountError, none.
  std::vector<Made> Add(const std::vector<std::pair<std::string, std::string>>& teachers);
  std::vector<Teacher> List();
  /// Removes the teacher, their sessions and setup address; false for no such login. Their
  /// classes are the ClassBook's to delete.
  bool Remove(const std::string& login);
  /// A new setup address; the password and every session end. nullopt for no such login.
  std::optional<Made> Reset(const std::string& login);
  std::optional<Teacher> Find(const std::string& login);

  // The teacher's:
  /// The teacher whose one-time address this is, while it works.
  std::optional<Teacher> SetupOf(const std::string& setup_token);
  /// Sets the password at a working setup address, which then no longer works; every other
  /// session ends and a new one begins: its token, or nullopt when the address does not work.
  /// The password must pass CheckPassword (AccountError otherwise).
  std::optional<std::string> SetPassword(const std::string& setup_token, const std::string& password);

  enum class SignInResult { kSignedIn, kRefused, kLimited };
  struct SignInAnswer {
    SignInResult result = SignInResult::kRefused;
    std::string session_token;  // kSignedIn
    int retry_after = 0;        // kLimited: seconds
  };
  /// Checks a password. A login that does not exist (or has no password yet) is checked
  /// against a hash of nothing at the same cost: the answer and its time are the same.
  SignInAnswer SignIn(const std::string& login, const std::string& password, const std::string& client);
  /// The session of a cookie's token while it lasts, its idle time starting again; nullopt
  /// (and the session gone) after kSessionIdle unused.
  std::optional<SignedIn> Session(const std::string& session_token);
  void SignOut(const std::string& session_token);

  /// The form token of a session token (SignedIn::form_token).
  static std::string FormTokenOf(const std::string& session_token);
  /// Equal in constant time (the form token compared).
  static bool SameToken(const std::string& a, const std::string& b);

 private:
  std::string Hash(const std::string& password);
  std::int64_t NowSeconds() const;

  const Clock& clock_;
  PasswordCost cost_;
  SignInLimiter limiter_;
  std::string dummy_hash_;  // checked for a login with no password, so it costs the same
  std::mutex db_mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace vkc
