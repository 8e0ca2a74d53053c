// The teachers' pages under /teacher/: sign in, set a password at a one-time address, sign out,
// the teacher's classes, a class's form, its page (code, pupils' address, rankings, rounds, the
// CSV, the printable sheet) and its deletion. Server-made HTML with no script, in Japanese for
// a Japanese browser and in English otherwise. Every class is reached through the ClassBook with
// the signed-in teacher, so another teacher's class is, to these pages, no class at all; every
// POST is checked for its session, its form token and its origin before anything else.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/accounts.h"
#include "server/class_book.h"
#include "server/class_words.h"
#include "server/handlers.h"
#include "server/http.h"
#include "server/rate_limit.h"

namespace vkc {

/// The session's cookie: sent only to /teacher/, never to scripts, never from another site.
inline constexpr const char* kSessionCookie = "volkarin_teacher";

/// A class's form with a pasted word list: 256 KiB of words, each byte up to three once escaped.
inline constexpr std::size_t kMaxClassFormBody = 3 * kMaxWordListBytes + 16 * 1024;

class TeacherPages {
 public:
  TeacherPages(Accounts& accounts, ClassBook& classes, const Clock& clock, std::vector<AddressRange> trusted_proxies)
      : accounts_(accounts), classes_(classes), clock_(clock), trusted_proxies_(std::move(trusted_proxies)) {}

  /// The answer for /teacher and everything under /teacher/; nullopt for every other path.
  std::optional<Response> Handle(const Request& request);
  /// The largest body this request may send, decided from its headers alone: a class's form
  /// from a signed-in teacher may carry a word list; everything else stays within kMaxBody.
  std::size_t BodyLimit(const Request& request);

 private:
  struct Asked;  // one request as the pages read it
  Response Route(Asked& asked);
  Response SignInPage(const Asked& asked, int status, const std::string& message, const std::string& login);
  Response SignInPost(Asked& asked);
  Response SignOut(Asked& asked);
  Response Setup(Asked& asked, const std::string& token);
  Response ClassList(const Asked& asked);
  Response ClassForm(const Asked& asked, const std::string& code, const ClassSettings& shown,
                     const std::vector<std::string>& problems, const std::vector<std::string>& word_problems,
                     int status);
  Response ClassFormPost(Asked& asked, const std::string& code);
  Response ClassPage(const Asked& asked, const ClassInfo& info);
  Response Sheet(const Asked& asked, const ClassInfo& info);
  Response DeletePage(const Asked& asked, const ClassInfo& info);
  Response Csv(const Asked& asked, const ClassInfo& info);
  Response ClassAction(Asked& asked, const std::string& code, const std::string& action);

  /// The address pupils open for a class, as this request reached us ("" when the Host is no address).
  std::string PupilsBase(const Request& request) const;
  bool CameOverHttps(const Request& request) const;
  std::string SessionCookie(const Request& request, const std::string& token) const;

  Accounts& accounts_;
  ClassBook& classes_;
  const Clock& clock_;
  std::vector<AddressRange> trusted_proxies_;
};

}  // namespace vkc
