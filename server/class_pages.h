// The pupils' pages of a school's classes, each under /c/CODE/: the game at /c/CODE/play/ (its
// contest address names the class, so its entries go to this class only), the projector page
// /c/CODE/ with the QR code of the game and the class's code, the projector's ranking
// /c/CODE/ranking, the ranking pages /c/CODE/ranking/k, the JSON /c/CODE/api/ranking/k.json and
// the entries /c/CODE/cgi-bin/… . Each class is served by the same code as the server's default
// class (Handlers and Classroom), made from the class's settings, its rankings and its limits.
// Pupils never sign in: the code is all they give.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/handlers.h"
#include "server/sqlite_store.h"
#include "server/static_site.h"

namespace vkc {

class ClassPages {
 public:
  /// `site` may be null (no game, no projector page); `pupil_pages` as PupilAddresses gives them
  /// for the server ("…/play/"); `server` the server's limits and trusted proxies, which each
  /// class shares (nothing else of it: a class has its own title and period); `limiter` the server's own, where each
  /// class counts in a scope of its own.
  ClassPages(SqliteStore& store, const Clock& clock, const StaticSite* site, std::vector<std::string> pupil_pages,
             ContestConfig server, RateLimiter& limiter)
      : store_(store),
        clock_(clock),
        site_(site),
        pupil_pages_(std::move(pupil_pages)),
        server_(std::move(server)),
        limiter_(limiter) {}

  /// The answer for a path under /c/; nullopt for a code that is no class and for a path no
  /// class has (the server's own 404 then, the same as for any unknown path).
  std::optional<Response> Handle(const Request& request);

 private:
  struct Live;
  /// The class's pages as its settings are now; null for no such class.
  std::shared_ptr<Live> Find(const std::string& code);
  std::shared_ptr<Live> Make(const SchoolClass& found);

  SqliteStore& store_;
  const Clock& clock_;
  const StaticSite* site_;
  std::vector<std::string> pupil_pages_;
  ContestConfig server_;
  RateLimiter& limiter_;

  std::mutex mutex_;
  std::uint64_t seen_ = 0;  // the store's classes' generation live_ was made at
  std::map<std::string, std::shared_ptr<Live>> live_;
};

}  // namespace vkc
