// Every answer of the contest server, as a function of the request, the store and the clock:
// no socket anywhere here, so the tests call it directly.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "server/classroom.h"
#include "server/http.h"
#include "server/rate_limit.h"
#include "server/store.h"

namespace vkc {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point Now() const = 0;
};

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point Now() const override { return std::chrono::system_clock::now(); }
};

struct ContestConfig {
  std::string title = "VOLKARIN スコアコンテスト";
  std::optional<std::chrono::system_clock::time_point> opens, closes;
  std::string opens_text, closes_text;  // as the organiser wrote them, for the pages
  int per_minute = 10;                  // entries per address and minute; 0: no limit
  std::string trusted_proxy;            // the address of a proxy whose X-Forwarded-For we believe
};

/// Rows on the front page per level, and on a page of a full ranking.
inline constexpr int kFrontRows = 20;
inline constexpr int kPageRows = 50;

/// The address limits are counted for: the socket's, or the last hop of X-Forwarded-For when
/// the socket is the trusted proxy (and that hop is an address at all).
std::string ClientAddress(const Request& request, const std::string& trusted_proxy);

/// "2026-03-07" from "260307"; "日付なし" for "000000".
std::string ShownDate(const std::string& yymmdd);

class Handlers {
 public:
  Handlers(Store& store, const Clock& clock, ContestConfig config)
      : store_(store), clock_(clock), config_(std::move(config)), limiter_(config_.per_minute) {}

  Response Handle(const Request& request);

  /// The game, its contest address and the projector page (server/classroom.h), answered
  /// before everything else; the front page then links to the game. Kept by the caller.
  void AttachClassroom(const Classroom* classroom) { classroom_ = classroom; }

 private:
  Response Entry(const Request& request, Level level);
  Response FrontPage();
  Response RankingPage(Level level, const Request& request);
  Response RankingJson(Level level);
  /// A ranking answer kept until the rankings change.
  Response Cached(const std::string& key, const std::function<Response()>& make);
  std::string Period() const;

  Store& store_;
  const Clock& clock_;
  ContestConfig config_;
  RateLimiter limiter_;
  std::mutex cache_mutex_;
  std::uint64_t cache_generation_ = 0;
  std::map<std::string, Response> cache_;
  const Classroom* classroom_ = nullptr;
};

}  // namespace vkc
