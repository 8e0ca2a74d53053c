// Every answer of the contest server, as a function of the request, the store and the clock:
// no socket anywhere here, so the tests call it directly.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/classroom.h"
#include "server/http.h"
#include "server/rate_limit.h"
#include "server/store.h"

namespace vkc {

class TeacherPages;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point Now() const = 0;
  /// Time that only goes forward, for the limits: a wall clock set back must not hold a drained
  /// client for the hour it went back. A test's own clock runs one time for both unless it says
  /// otherwise.
  virtual std::chrono::steady_clock::time_point Monotonic() const {
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(Now().time_since_epoch()));
  }
};

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point Now() const override { return std::chrono::system_clock::now(); }
  std::chrono::steady_clock::time_point Monotonic() const override { return std::chrono::steady_clock::now(); }
};

struct ContestConfig {
  std::string title = "VOLKARIN スコアコンテスト";
  /// Whole seconds: a far end (9999-12-31) must not wrap as nanoseconds would in 2262.
  std::optional<std::chrono::sys_seconds> opens, closes;
  std::string opens_text, closes_text;  // as the organiser wrote them (ISO 8601)
  RateLimiter::Limits limits;
  /// Proxies whose X-Forwarded-For we believe: addresses or ranges.
  std::vector<AddressRange> trusted_proxies;
  /// A teacher's class: where its pages are ("/c/CODE"), which every link of its pages starts
  /// with and which scopes its limits. "" for the server's default class.
  std::string class_path;
};

class ClassPages;

/// Rows on the front page per level, and on a page of a full ranking.
inline constexpr int kFrontRows = 20;
inline constexpr int kPageRows = 50;

/// The address limits are counted for: the socket's, or, when the socket is one of the trusted
/// proxies, the last hop of X-Forwarded-For (all its header lines read as one list), else
/// X-Real-IP when that is all the proxy sent. A hop may carry a port ("203.0.113.5:4711",
/// "[2001:db8::1]:443") or brackets ("[2001:db8::1]"), as proxies write them; the address is
/// given without them. A last hop that is no address leaves the proxy's own.
std::string ClientAddress(const Request& request, const std::vector<AddressRange>& trusted_proxies);

/// The address in one hop of a proxy header, as ClientAddress reads it; nullopt for anything else.
std::optional<std::string> HopAddress(std::string_view hop);

/// "2026-03-07" from "260307"; "" for "000000" (no date).
std::string IsoDate(const std::string& yymmdd);
/// What the pages show for a date: IsoDate, or "日付なし".
std::string ShownDate(const std::string& yymmdd);
/// "2027-01-10 09:00 (UTC+09:00)" from "2027-01-10T09:00:00+09:00".
std::string ShownTime(const std::string& iso);

/// Rows as JSON: [{"rank","name","score","date"}], the date as IsoDate ("" for none). The same
/// for /api and for `export --format json`.
nlohmann::json RankingAsJson(const std::vector<RankedRow>& rows);
/// RankingAsJson(rows).dump() byte for byte, written straight into one string: at 100,000 rows
/// the tree would be tens of megabytes for an instant on every change.
std::string RankingJsonText(const std::vector<RankedRow>& rows);

class Handlers {
 public:
  Handlers(Store& store, const Clock& clock, ContestConfig config)
      : store_(store),
        clock_(clock),
        config_(std::move(config)),
        own_limiter_(std::make_unique<RateLimiter>(config_.limits)),
        limiter_(*own_limiter_) {}
  /// A teacher's class: its limits are counted in the server's limiter, in a scope of its own.
  Handlers(Store& store, const Clock& clock, ContestConfig config, RateLimiter& shared_limiter)
      : store_(store), clock_(clock), config_(std::move(config)), limiter_(shared_limiter) {}

  /// Never throws: a failure of the store is a 503 page, any other a 500 page, each said once
  /// on standard error.
  Response Handle(const Request& request);
  /// The client a request comes from, as ClientAddress sees it with our trusted proxies.
  std::string Client(const Request& request) const { return ClientAddress(request, config_.trusted_proxies); }
  /// True when the socket's peer is one of the trusted proxies.
  bool TrustsPeer(const std::string& peer) const;
  RateLimiter& Limiter() { return limiter_; }

  /// The game, its contest address and the projector page (server/classroom.h), answered
  /// before everything else; the front page then links to the game. Kept by the caller.
  void AttachClassroom(const Classroom* classroom) { classroom_ = classroom; }
  /// The teachers' classes under /c/ (server/class_pages.h), asked first for those paths; an
  /// unknown class is the plain 404 of any unknown path. Kept by the caller.
  void AttachClasses(ClassPages* classes) { classes_ = classes; }
  /// The teachers' pages under /teacher/ (server/teacher_pages.h). Kept by the caller.
  void AttachTeacherPages(TeacherPages* pages) { teacher_pages_ = pages; }
  /// The largest body `request` (its headers read, its body not yet) may send: kMaxBody, but
  /// more for a teacher's class form with a word list in it.
  std::size_t BodyLimit(const Request& request);

 private:
  Response Dispatch(const Request& request);
  Response Entry(const Request& request, Level level);
  Response FrontPage();
  Response RankingPage(Level level, const Request& request);
  Response RankingJson(Level level);
  /// /class/ranking, the rankings for the projector (server/projector.h).
  Response ProjectorRanking();
  /// Whether entries are taken, for the projector: one short line.
  std::string ProjectorState() const;
  /// An answer kept until the rankings change (`generation`, which the caller asked the store
  /// for first). The front page and the two JSONs have places of their own; ranking pages share
  /// a small set where the page used longest ago makes room, so asking for many page numbers
  /// never throws the others out. Made once however many ask for it at once.
  Response Cached(std::uint64_t generation, const std::string& key, bool fixed, const std::function<Response()>& make);
  /// The address of one of this class's pages ("/ranking/k" → "/c/CODE/ranking/k").
  std::string Link(const std::string& path) const { return config_.class_path + path; }
  /// Where the refusals lead back to: the rankings of this class.
  std::string Home() const { return config_.class_path.empty() ? "/" : config_.class_path + "/ranking"; }
  /// The period and whether entries are open now, in a sentence for the pages.
  std::string Period() const;
  std::string OpenState() const;
  /// The wall clock in the period's whole seconds: compared as nanoseconds, a far end would
  /// overflow. An entry at 17:59:59.9 is before an 18:00 close, one at 18:00:00.1 is not.
  std::chrono::sys_seconds NowSeconds() const { return std::chrono::floor<std::chrono::seconds>(clock_.Now()); }

  Store& store_;
  const Clock& clock_;
  ContestConfig config_;
  std::unique_ptr<RateLimiter> own_limiter_;  // none for a teacher's class
  RateLimiter& limiter_;

  std::mutex cache_mutex_;
  std::uint64_t cache_generation_ = 0;
  struct Kept {
    std::uint64_t build = 0;  // which making of it, so a failed one is taken out and no other
    std::shared_future<Response> answer;
  };
  std::uint64_t cache_builds_ = 0;
  std::map<std::string, Kept> fixed_cache_;
  std::list<std::pair<std::string, Kept>> page_cache_;  // most recently used first
  static constexpr std::size_t kCachedPages = 64;
  const Classroom* classroom_ = nullptr;
  ClassPages* classes_ = nullptr;
  TeacherPages* teacher_pages_ = nullptr;
};

}  // namespace vkc
