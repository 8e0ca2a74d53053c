#include "server/handlers.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <future>
#include <iostream>
#include <limits>
#include <nlohmann/json.hpp>

#include "contest/entry_check.h"
#include "game/contest_values.h"
#include "server/class_pages.h"
#include "server/html.h"
#include "server/iso_time.h"
#include "server/projector.h"
#include "server/teacher_pages.h"

namespace vkc {
namespace {

constexpr std::string_view kKidsPath = contest::kKidsScript;
constexpr std::string_view kAdultsPath = contest::kAdultsScript;

Response Html(int status, std::string body, const char* cache_control = "no-store") {
  Response r;
  r.status = status;
  r.body = std::move(body);
  r.cache_control = cache_control;
  return r;
}

// A page that says why a request was not taken: a heading, the reason and the way back.
// `home`: the rankings of the class the page belongs to.
Response Refusal(int status, const std::string& heading, const std::string& detail, const std::string& home = "/") {
  HtmlWriter page(heading);
  page.Raw("<h1 class=\"no\">").Text(heading).Raw("</h1>");
  if (!detail.empty()) page.Raw("<p>").Text(detail).Raw("</p>");
  page.Raw("<p><a href=\"").Text(home).Raw("\">順位表へ</a></p>");
  return Html(status, page.Finish());
}

// An entry posted by the game in a browser asks for its answer as JSON, to show in its own box.
bool WantsJson(const Request& request) {
  const auto accept = request.headers.find("accept");
  return accept != request.headers.end() && accept->second.find("application/json") != std::string::npos;
}

// The JSON answer of an entry: `message` is the sentence the game shows as it is.
Response EntryJson(int status, const nlohmann::json& body) {
  Response r;
  r.status = status;
  r.content_type = "application/json";
  r.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return r;
}

Response NotAllowed(const char* allow, const std::string& home) {
  Response r =
      Refusal(405, "この方法では使えません", std::string("このアドレスが受け付けるのは ") + allow + " です。", home);
  r.headers.emplace_back("Allow", allow);
  return r;
}

void RankingTable(HtmlWriter& page, const std::vector<RankedRow>& rows) {
  if (rows.empty()) {
    page.Raw("<p>まだ応募はありません。</p>");
    return;
  }
  page.Raw("<table><thead><tr><th>順位</th><th>お名前</th><th>スコア</th><th>日付</th></tr></thead><tbody>");
  for (const auto& row : rows) {
    page.Raw("<tr><td class=\"n\">").Text(std::to_string(row.rank)).Raw("位</td><td>").Text(row.entry.name);
    page.Raw("</td><td class=\"n\">").Text(std::to_string(row.entry.score)).Raw("</td><td>");
    page.Text(ShownDate(row.entry.date)).Raw("</td></tr>");
  }
  page.Raw("</tbody></table>");
}

}  // namespace

std::optional<std::string> HopAddress(std::string_view hop) {
  while (!hop.empty() && (hop.front() == ' ' || hop.front() == '\t')) hop.remove_prefix(1);
  while (!hop.empty() && (hop.back() == ' ' || hop.back() == '\t')) hop.remove_suffix(1);
  const auto is_port = [](std::string_view digits) {
    return !digits.empty() && digits.size() <= 5 && digits.find_first_not_of("0123456789") == std::string_view::npos;
  };
  std::string_view address = hop;
  if (!hop.empty() && hop.front() == '[') {
    // "[2001:db8::1]" or "[2001:db8::1]:443": IPv6 only, as a URL writes it.
    const auto close = hop.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view rest = hop.substr(close + 1);
    if (!rest.empty() && (rest.front() != ':' || !is_port(rest.substr(1)))) return std::nullopt;
    address = hop.substr(1, close - 1);
    if (address.find(':') == std::string_view::npos) return std::nullopt;
  } else if (const auto colon = hop.find(':');
             colon != std::string_view::npos && hop.find(':', colon + 1) == std::string_view::npos) {
    // One colon: an IPv4 address and its port ("203.0.113.5:4711"); two or more: IPv6 bare.
    if (!is_port(hop.substr(colon + 1))) return std::nullopt;
    address = hop.substr(0, colon);
    if (address.find('.') == std::string_view::npos) return std::nullopt;
  }
  const auto parsed = ParseAddress(address);
  if (!parsed) return std::nullopt;
  return std::string(address);
}

std::string ClientAddress(const Request& request, const std::vector<AddressRange>& trusted_proxies) {
  if (!PeerIsTrusted(request.peer, trusted_proxies)) return request.peer;
  auto header = request.headers.find("x-forwarded-for");
  if (header == request.headers.end()) header = request.headers.find("x-real-ip");
  if (header == request.headers.end()) return request.peer;
  // The proxy appends the address it saw last; everything before it came from the client.
  // Several header lines were joined into one list, in order, when the request was read.
  const auto comma = header->second.rfind(',');
  const auto hop = HopAddress(comma == std::string::npos ? std::string_view(header->second)
                                                         : std::string_view(header->second).substr(comma + 1));
  return hop ? *hop : request.peer;
}

std::string IsoDate(const std::string& yymmdd) {
  if (yymmdd.size() != 6 || yymmdd == "000000") return "";
  return "20" + yymmdd.substr(0, 2) + "-" + yymmdd.substr(2, 2) + "-" + yymmdd.substr(4, 2);
}

std::string ShownDate(const std::string& yymmdd) {
  const std::string date = IsoDate(yymmdd);
  return date.empty() ? "日付なし" : date;
}

std::string ShownTime(const std::string& iso) {
  // 2027-01-10T09:00:00+09:00: the day and the minute, and the offset it was given in. The day
  // is everything before the T: a closing at the end of 9999 falls in +10000.
  const auto t = iso.find('T');
  if (t == std::string::npos || t < 10 || iso.size() < t + 6) return iso;
  const auto offset_at = iso.find_first_of("Z+-", t + 6);
  std::string offset = offset_at == std::string::npos ? "" : iso.substr(offset_at);
  offset = offset == "Z" ? "UTC" : "UTC" + offset;
  return iso.substr(0, t) + " " + iso.substr(t + 1, 5) + " (" + offset + ")";
}

std::size_t Handlers::BodyLimit(const Request& request) {
  return teacher_pages_ != nullptr ? teacher_pages_->BodyLimit(request) : kMaxBody;
}

bool Handlers::TrustsPeer(const std::string& peer) const { return PeerIsTrusted(peer, config_.trusted_proxies); }

std::string Handlers::Period() const {
  if (!config_.opens && !config_.closes) return "受付期間: 制限なし";
  return "受付期間: " + (config_.opens ? ShownTime(config_.opens_text) : std::string("（開始から）")) + " 〜 " +
         (config_.closes ? ShownTime(config_.closes_text) : std::string("（終わりなし）"));
}

std::string Handlers::OpenState() const {
  const auto now = NowSeconds();
  if (config_.opens && now < *config_.opens) {
    return "まだ受付前です。受付開始は " + ShownTime(config_.opens_text) + " です。";
  }
  if (config_.closes && now >= *config_.closes) return "受付は終了しました。";
  return "";
}

Response Handlers::Handle(const Request& request) {
  // Whatever goes wrong inside, the answer is a page and the server goes on: an exception must
  // never reach the HTTP library's thread.
  const auto failed = [&](int status, const char* heading, const std::string& why) {
    // A one-time setup address is a secret until it is used: its token never reaches a log.
    const std::string logged = request.path.rfind("/teacher/setup/", 0) == 0 ? "/teacher/setup/..." : request.path;
    std::cerr << "volkarin-contest: " << request.method << " " << contest_check::EscapeControls(logged) << " answered "
              << status << ": " << contest_check::EscapeControls(why) << std::endl;
    try {
      const char* later = "しばらく待ってから、もう一度お試しください。";
      // The game asked for JSON (its entry, a ranking's .json): a small JSON body it can read, so
      // it says that the class's server failed rather than that the network did.
      const bool json = WantsJson(request) || std::string_view(request.path).ends_with(".json");
      Response r = json ? EntryJson(status, {{"ok", false},
                                             {"error", status == 503 ? "store" : "server"},
                                             {"message", std::string(heading) + "。" + later}})
                        : Refusal(status, heading, later, Home());
      if (status == 503) r.headers.emplace_back("Retry-After", "10");
      return r;
    } catch (...) {
      Response r;
      r.status = status;
      r.content_type = "text/plain; charset=utf-8";
      r.body = heading;
      return r;
    }
  };
  try {
    return Dispatch(request);
  } catch (const StoreError& e) {
    return failed(503, "ただいま応募と順位表を扱えません", e.what());
  } catch (const std::exception& e) {
    return failed(500, "サーバーで問題が起きました", e.what());
  } catch (...) {
    return failed(500, "サーバーで問題が起きました", "an unknown exception");
  }
}

Response Handlers::Dispatch(const Request& request) {
  if (classes_ != nullptr && request.path.compare(0, 3, "/c/") == 0) {
    if (auto answer = classes_->Handle(request)) return std::move(*answer);
  }
  if (classroom_ != nullptr) {
    if (auto answer = classroom_->Handle(request)) return std::move(*answer);
  }
  if (teacher_pages_ != nullptr) {
    if (auto answer = teacher_pages_->Handle(request)) return std::move(*answer);
  }
  const std::string& path = request.path;
  const bool read = request.method == "GET" || request.method == "HEAD";
  if (path == kKidsPath || path == kAdultsPath) {
    if (request.method != "POST") return NotAllowed("POST", Home());
    return Entry(request, path == kKidsPath ? Level::kKids : Level::kAdults);
  }
  const auto ranking_level = [&](std::string_view prefix, std::string_view suffix) -> std::optional<Level> {
    if (path.size() != prefix.size() + 1 + suffix.size()) return std::nullopt;
    if (path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    if (path.compare(prefix.size() + 1, suffix.size(), suffix) != 0) return std::nullopt;
    return LevelOfLetter(std::string_view(path).substr(prefix.size(), 1));
  };
  std::function<Response()> answer;
  if (path == "/") {
    answer = [this] { return FrontPage(); };
  } else if (path == "/healthz") {
    answer = [] {
      Response r;
      r.content_type = "text/plain; charset=utf-8";
      r.body = "ok";
      return r;
    };
  } else if (path == "/class/ranking") {
    answer = [this] { return ProjectorRanking(); };
  } else if (const auto level = ranking_level("/ranking/", "")) {
    answer = [this, level, &request] { return RankingPage(*level, request); };
  } else if (const auto json_level = ranking_level("/api/ranking/", ".json")) {
    answer = [this, json_level] { return RankingJson(*json_level); };
  } else {
    return Refusal(404, "ページが見つかりません", "このアドレスには何もありません。");
  }
  if (!read) return NotAllowed("GET, HEAD", Home());
  return answer();
}

Response Handlers::Entry(const Request& request, Level level) {
  // The same checks and limits for both answers; only their form differs.
  const bool json = WantsJson(request);
  const auto refuse = [json, this](int status, const std::string& heading, const std::string& detail) {
    if (!json) return Refusal(status, heading, detail, Home());
    return EntryJson(status, {{"ok", false}, {"message", heading + "。" + detail}});
  };
  // Sizes and rates first: a refused request costs no decoding and no disk.
  if (request.body_too_large || request.body.size() > kMaxBody) {
    return refuse(413, "送られたデータが大きすぎます",
                  "応募データは " + std::to_string(kMaxBody) + " バイトまでです。");
  }
  const auto now = NowSeconds();
  // The limits run on time that only goes forward; the period is the calendar's.
  const auto tick = clock_.Monotonic();
  const auto too_many = [&refuse](int wait) {
    Response r = refuse(429, "応募が多すぎます", "しばらく待ってから、もう一度送ってください。");
    r.headers.emplace_back("Retry-After", std::to_string(wait));
    return r;
  };
  const std::string client = Client(request);
  if (const int wait = limiter_.TakeClient(client, tick, config_.class_path); wait > 0) return too_many(wait);
  if ((config_.opens && now < *config_.opens) || (config_.closes && now >= *config_.closes)) {
    return refuse(403, "受付期間外です", OpenState() + " " + Period());
  }
  std::string value;
  auto verdict = contest_check::FieldOfFormBody(request.body, value);
  if (verdict.entry) verdict = contest_check::CheckEntryData(value);
  if (!verdict.entry) {
    return refuse(400, "ゲームで作られた応募データではありません", "理由: " + verdict.reason);
  }
  if (const int wait = limiter_.TakeName(client, config_.class_path + LevelLetter(level) + verdict.entry->name, tick);
      wait > 0) {
    return too_many(wait);
  }
  const EntryRow row{verdict.entry->name, verdict.entry->score, verdict.entry->date_text,
                     std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count()};
  SubmitOutcome outcome;
  try {
    outcome = store_.Submit(level, row);
  } catch (const StoreError& e) {
    std::cerr << "volkarin-contest: an entry could not be stored: " << e.what() << "\n";
    Response r =
        json ? EntryJson(503, {{"ok", false},
                               {"error", "store"},
                               {"message", "応募を保存できませんでした。しばらく待ってから、もう一度送ってください。"}})
             : Refusal(503, "応募を保存できませんでした", "しばらく待ってから、もう一度送ってください。");
    r.headers.emplace_back("Retry-After", "10");
    return r;
  }
  const char letter = LevelLetter(level);
  const std::string heading = outcome.improved ? "応募を受け付けました" : "すでに登録されています";
  const std::string standing = std::string(LevelTitle(level)) + " " + std::to_string(outcome.rank) + "位／" +
                               std::to_string(outcome.total) + "人";
  const char* kept_better = "この名前では、同じか、より高いスコアがすでに登録されています。順位は変わりません。";
  if (json) {
    return EntryJson(200, {{"ok", outcome.improved},
                           {"message", outcome.improved ? standing : std::string(kept_better) + " " + standing},
                           {"level", LevelTitle(level)},
                           {"rank", outcome.rank},
                           {"total", outcome.total},
                           {"name", row.name},
                           {"score", row.score},
                           {"kept_score", outcome.best.score}});
  }
  HtmlWriter page(heading + " — " + config_.title);
  page.Raw("<h1 class=\"ok\">").Text(heading).Raw("</h1>");
  if (!outcome.improved) page.Raw("<p>").Text(kept_better).Raw("</p>");
  page.Raw("<table><tr><th>お名前</th><td>").Text(row.name).Raw("</td></tr>");
  page.Raw("<tr><th>スコア</th><td class=\"n\">").Text(std::to_string(row.score)).Raw("</td></tr>");
  page.Raw("<tr><th>日付</th><td>").Text(ShownDate(row.date)).Raw("</td></tr>");
  if (!outcome.improved) {
    page.Raw("<tr><th>登録済みのスコア</th><td class=\"n\">").Text(std::to_string(outcome.best.score));
    page.Raw("</td></tr>");
  }
  page.Raw("</table><p class=\"rank\">").Text(standing).Raw("</p>");
  page.Raw("<p><a href=\"").Text(Link("/ranking/") + letter).Raw("\">順位表を見る</a></p>");
  return Html(200, page.Finish());
}

Response Handlers::Cached(std::uint64_t generation, const std::string& key, bool fixed,
                          const std::function<Response()>& make) {
  std::promise<Response> promise;
  std::shared_future<Response> answer;
  std::uint64_t mine = 0;  // this request's making of it, when it is the one to make it
  {
    std::unique_lock lock(cache_mutex_);
    if (generation < cache_generation_) {
      // A reader that asked before a newer one must not throw out what that one keeps: it gets
      // the rankings it asked about, made for it alone.
      lock.unlock();
      return make();
    }
    if (generation > cache_generation_) {
      fixed_cache_.clear();
      page_cache_.clear();
      cache_generation_ = generation;
    }
    const Kept* kept = nullptr;
    if (fixed) {
      if (const auto it = fixed_cache_.find(key); it != fixed_cache_.end()) kept = &it->second;
    } else {
      for (auto it = page_cache_.begin(); it != page_cache_.end(); ++it) {
        if (it->first == key) {
          page_cache_.splice(page_cache_.begin(), page_cache_, it);
          kept = &page_cache_.front().second;
          break;
        }
      }
    }
    if (kept != nullptr) {
      answer = kept->answer;
    } else {
      // The first to ask makes it; whoever asks meanwhile waits for that one instead of making
      // another (after each entry, every reader of the rankings asks at once).
      mine = ++cache_builds_;
      answer = promise.get_future().share();
      if (fixed) {
        fixed_cache_.emplace(key, Kept{mine, answer});
      } else {
        page_cache_.emplace_front(key, Kept{mine, answer});
        if (page_cache_.size() > kCachedPages) page_cache_.pop_back();
      }
    }
  }
  if (mine == 0) return answer.get();
  try {
    promise.set_value(make());
  } catch (...) {
    // Those waiting get the same failure; the next to ask tries again.
    promise.set_exception(std::current_exception());
    std::lock_guard lock(cache_mutex_);
    if (const auto it = fixed_cache_.find(key); it != fixed_cache_.end() && it->second.build == mine) {
      fixed_cache_.erase(it);
    }
    page_cache_.remove_if([&](const auto& p) { return p.second.build == mine; });
    throw;
  }
  return answer.get();
}

Response Handlers::FrontPage() {
  const std::string state = OpenState();
  return Cached(store_.Generation(), "/" + state, true, [&, this] {
    HtmlWriter page(config_.title);
    page.Raw("<h1>").Text(config_.title).Raw("</h1><p>").Text(Period()).Raw("</p>");
    if (!state.empty()) page.Raw("<p class=\"no\"><strong>").Text(state).Raw("</strong></p>");
    if (classroom_ != nullptr && classroom_->has_site()) {
      page.Raw("<p><a href=\"/play/\">ゲームであそぶ</a> ／ <a href=\"/class\">教室に映すアドレスとQRコード</a>");
      page.Raw(" ／ <a href=\"/class/ranking\">教室に映す順位表</a></p>");
    } else {
      page.Raw("<p><a href=\"/class/ranking\">教室に映す順位表</a></p>");
    }
    for (const Level level : {Level::kKids, Level::kAdults}) {
      page.Raw("<h2>").Text(LevelTitle(level)).Raw("</h2>");
      RankingTable(page, store_.Ranking(level, 0, kFrontRows));
      page.Raw("<p><a href=\"/ranking/").Text(std::string(1, LevelLetter(level))).Raw("\">すべての順位</a></p>");
    }
    // Finished rounds are kept whole in the store; here only what each was, for the organiser
    // to find the one to export (export --round N).
    if (const auto rounds = store_.Rounds(); !rounds.empty()) {
      page.Raw("<h2>これまでの回</h2><ul class=\"rounds\">");
      for (const auto& round : rounds) {
        const std::string finished =
            LocalIso(std::chrono::sys_seconds(std::chrono::seconds(round.finished))).substr(0, 10);
        page.Raw("<li>").Text("第" + std::to_string(round.number) + "回 「" + round.title + "」 " + finished +
                              " まで ／ こどもの部 " + std::to_string(round.kids) + "人・おとなの部 " +
                              std::to_string(round.adults) + "人");
        page.Raw("</li>");
      }
      page.Raw("</ul>");
    }
    // The rankings change with every entry: a browser may keep them, but asks again each time.
    return Html(200, page.Finish(), kRevalidate);
  });
}

Response Handlers::RankingPage(Level level, const Request& request) {
  int page_no = 1;
  if (const auto it = request.query.find("page"); it != request.query.end()) {
    const std::string& text = it->second;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), page_no);
    if (error != std::errc() || end != text.data() + text.size() || page_no < 1) {
      return Refusal(400, "ページ番号が正しくありません", "page は 1 以上の数で指定してください。", Home());
    }
  }
  // Asked first, as every reader does: rows a failed commit left unknown are read again here,
  // before they are counted.
  const std::uint64_t generation = store_.Generation();
  // The count is kept in memory: a page past the end costs no look at the rows.
  const int total = store_.Count(level);
  const int pages = std::max(1, (total + kPageRows - 1) / kPageRows);
  if (page_no > pages) {
    Response r =
        Refusal(404, "このページはありません", "順位表は " + std::to_string(pages) + " ページまでです。", Home());
    return r;
  }
  const std::string letter(1, LevelLetter(level));
  const std::string state = OpenState();
  return Cached(generation, letter + "?" + std::to_string(page_no) + state, false, [&, this] {
    // Counted again here: the page is kept for the rankings as they are now.
    const int total = store_.Count(level);
    const int pages = std::max(page_no, (total + kPageRows - 1) / kPageRows);
    HtmlWriter page(std::string(LevelTitle(level)) + " — " + config_.title);
    page.Raw("<h1>").Text(config_.title).Raw("</h1><h2>").Text(LevelTitle(level)).Raw("</h2><p>");
    page.Text(Period() + " ／ " + std::to_string(total) + "人 ／ " + std::to_string(page_no) + "/" +
              std::to_string(pages) + "ページ")
        .Raw("</p>");
    if (!state.empty()) page.Raw("<p class=\"no\"><strong>").Text(state).Raw("</strong></p>");
    RankingTable(page, store_.Ranking(level, (page_no - 1) * kPageRows, kPageRows));
    page.Raw("<p>");
    if (page_no > 1) {
      page.Raw("<a href=\"").Text(Link("/ranking/") + letter).Raw("?page=").Text(std::to_string(page_no - 1));
      page.Raw("\">前のページ</a> ");
    }
    if (page_no < pages) {
      page.Raw("<a href=\"").Text(Link("/ranking/") + letter).Raw("?page=").Text(std::to_string(page_no + 1));
      page.Raw("\">次のページ</a> ");
    }
    page.Raw("<a href=\"").Text(Link("/")).Raw("\">トップへ</a></p>");
    return Html(200, page.Finish(), kRevalidate);
  });
}

std::string Handlers::ProjectorState() const {
  // One short line a class reads at a glance, in the classroom's own time: the day and the
  // minute as the organiser gave them, without the offset the other pages add.
  const auto day_and_minute = [](const std::string& iso) {
    const auto t = iso.find('T');
    if (t == std::string::npos || t < 10 || iso.size() < t + 6) return iso;
    const auto number = [&](std::size_t at) { return std::to_string(std::stoi(iso.substr(at, 2))); };
    return number(t - 5) + "月" + number(t - 2) + "日 " + iso.substr(t + 1, 5);
  };
  const auto now = NowSeconds();
  if (config_.opens && now < *config_.opens) return "受付は " + day_and_minute(config_.opens_text) + " から";
  if (config_.closes && now >= *config_.closes) return "受付は終了しました";
  if (config_.closes) return "受付中 ／ " + day_and_minute(config_.closes_text) + " まで";
  return "受付中";
}

Response Handlers::ProjectorRanking() {
  // Asking for the generation first re-reads what a failed commit left unknown, as every other
  // reader of the rankings does, so the projector recovers with them.
  store_.Generation();
  ProjectorView view;
  view.title = config_.title;
  view.state = ProjectorState();
  for (const Level level : {Level::kKids, Level::kAdults}) {
    const auto i = static_cast<std::size_t>(level);
    view.top[i] = store_.Ranking(level, 0, kProjectorRows);
    view.count[i] = store_.Count(level);
  }
  // Twenty rows from memory: made afresh each time, every ten seconds per projector.
  return Html(200, ProjectorPage(view));
}

nlohmann::json RankingAsJson(const std::vector<RankedRow>& rows) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& row : rows) {
    out.push_back(
        {{"rank", row.rank}, {"name", row.entry.name}, {"score", row.entry.score}, {"date", IsoDate(row.entry.date)}});
  }
  return out;
}

std::string RankingJsonText(const std::vector<RankedRow>& rows) {
  // The keys in the order the tree keeps them (sorted); each text as the tree writes it.
  std::string out = "[";
  out.reserve(rows.size() * 64 + 2);
  for (const auto& row : rows) {
    if (out.size() > 1) out += ',';
    out += "{\"date\":";
    out += nlohmann::json(IsoDate(row.entry.date)).dump();
    out += ",\"name\":";
    out += nlohmann::json(row.entry.name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out += ",\"rank\":" + std::to_string(row.rank) + ",\"score\":" + std::to_string(row.entry.score) + "}";
  }
  return out + "]";
}

Response Handlers::RankingJson(Level level) {
  return Cached(store_.Generation(), std::string(1, LevelLetter(level)) + ".json", true, [&, this] {
    Response r;
    r.content_type = "application/json";
    r.cache_control = kRevalidate;
    // Megabytes at 100,000 rows: one body for every answer until the rankings change, sent
    // from where it is kept, never copied per request.
    r.shared_body =
        std::make_shared<const std::string>(RankingJsonText(store_.Ranking(level, 0, std::numeric_limits<int>::max())));
    return r;
  });
}

}  // namespace vkc
