#include "server/handlers.h"

#include <arpa/inet.h>

#include <charconv>
#include <functional>
#include <iostream>
#include <limits>
#include <nlohmann/json.hpp>

#include "contest/entry_check.h"
#include "server/html.h"

namespace vkc {
namespace {

constexpr const char* kKidsPath = "/cgi-bin/vkn_k_oubo.cgi";
constexpr const char* kAdultsPath = "/cgi-bin/vkn_a_oubo.cgi";

bool IsAddress(const std::string& text) {
  unsigned char buffer[16];
  return ::inet_pton(AF_INET, text.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

Response Html(int status, std::string body) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// A page that says why a request was not taken: a heading, the reason and the way back.
Response Refusal(int status, const std::string& heading, const std::string& detail) {
  HtmlWriter page(heading);
  page.Raw("<h1 class=\"no\">").Text(heading).Raw("</h1>");
  if (!detail.empty()) page.Raw("<p>").Text(detail).Raw("</p>");
  page.Raw("<p><a href=\"/\">順位表へ</a></p>");
  return Html(status, page.Finish());
}

Response NotAllowed(const char* allow) {
  Response r = Refusal(405, "この方法では使えません", std::string("このアドレスが受け付けるのは ") + allow + " です。");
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

std::string ClientAddress(const Request& request, const std::string& trusted_proxy) {
  if (trusted_proxy.empty() || request.peer != trusted_proxy) return request.peer;
  const auto header = request.headers.find("x-forwarded-for");
  if (header == request.headers.end()) return request.peer;
  // The proxy appends the address it saw last; everything before it came from the client.
  const auto comma = header->second.rfind(',');
  const std::string hop = Trim(comma == std::string::npos ? header->second : header->second.substr(comma + 1));
  return IsAddress(hop) ? hop : request.peer;
}

std::string ShownDate(const std::string& yymmdd) {
  if (yymmdd.size() != 6 || yymmdd == "000000") return "日付なし";
  return "20" + yymmdd.substr(0, 2) + "-" + yymmdd.substr(2, 2) + "-" + yymmdd.substr(4, 2);
}

std::string Handlers::Period() const {
  if (!config_.opens && !config_.closes) return "受付期間: 制限なし";
  return "受付期間: " + (config_.opens ? config_.opens_text : std::string("（開始から）")) + " 〜 " +
         (config_.closes ? config_.closes_text : std::string("（終わりなし）"));
}

Response Handlers::Handle(const Request& request) {
  if (classroom_ != nullptr) {
    if (auto answer = classroom_->Handle(request)) return std::move(*answer);
  }
  const std::string& path = request.path;
  const bool read = request.method == "GET" || request.method == "HEAD";
  if (path == kKidsPath || path == kAdultsPath) {
    if (request.method != "POST") return NotAllowed("POST");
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
  } else if (const auto level = ranking_level("/ranking/", "")) {
    answer = [this, level, &request] { return RankingPage(*level, request); };
  } else if (const auto json_level = ranking_level("/api/ranking/", ".json")) {
    answer = [this, json_level] { return RankingJson(*json_level); };
  } else {
    return Refusal(404, "ページが見つかりません", "このアドレスには何もありません。");
  }
  if (!read) return NotAllowed("GET, HEAD");
  return answer();
}

Response Handlers::Entry(const Request& request, Level level) {
  // Sizes and rates first: a refused request costs no decoding and no disk.
  if (request.body_too_large || request.body.size() > kMaxBody) {
    return Refusal(413, "送られたデータが大きすぎます", "応募データは 4 KiB までです。");
  }
  const auto now = clock_.Now();
  if (const int wait = limiter_.Take(ClientAddress(request, config_.trusted_proxy), now); wait > 0) {
    Response r = Refusal(429, "応募が多すぎます", "しばらく待ってから、もう一度送ってください。");
    r.headers.emplace_back("Retry-After", std::to_string(wait));
    return r;
  }
  if ((config_.opens && now < *config_.opens) || (config_.closes && now >= *config_.closes)) {
    return Refusal(403, "受付期間外です", Period());
  }
  std::string value;
  auto verdict = contest_check::FieldOfFormBody(request.body, value);
  if (verdict.entry) verdict = contest_check::CheckEntryData(value);
  if (!verdict.entry) {
    return Refusal(400, "ゲームで作られた応募データではありません", "理由: " + verdict.reason);
  }
  const EntryRow row{verdict.entry->name, verdict.entry->score, verdict.entry->date_text};
  SubmitOutcome outcome;
  try {
    outcome = store_.Submit(level, row);
  } catch (const StoreError& e) {
    std::cerr << "volkarin-contest: an entry could not be stored: " << e.what() << "\n";
    return Refusal(503, "応募を保存できませんでした", "しばらく待ってから、もう一度送ってください。");
  }
  const char letter = LevelLetter(level);
  const std::string heading = outcome.improved ? "応募を受け付けました" : "すでに登録されています";
  HtmlWriter page(heading + " — " + config_.title);
  page.Raw("<h1 class=\"ok\">").Text(heading).Raw("</h1>");
  if (!outcome.improved) {
    page.Raw("<p>この名前では、同じか、より高いスコアがすでに登録されています。順位は変わりません。</p>");
  }
  page.Raw("<table><tr><th>お名前</th><td>").Text(row.name).Raw("</td></tr>");
  page.Raw("<tr><th>スコア</th><td class=\"n\">").Text(std::to_string(row.score)).Raw("</td></tr>");
  page.Raw("<tr><th>日付</th><td>").Text(ShownDate(row.date)).Raw("</td></tr>");
  if (!outcome.improved) {
    page.Raw("<tr><th>登録済みのスコア</th><td class=\"n\">").Text(std::to_string(outcome.best.score));
    page.Raw("</td></tr>");
  }
  page.Raw("</table><p class=\"rank\">")
      .Text(std::string(LevelTitle(level)) + " " + std::to_string(outcome.rank) + "位／" +
            std::to_string(outcome.total) + "人")
      .Raw("</p>");
  page.Raw("<p><a href=\"/ranking/").Text(std::string(1, letter)).Raw("\">順位表を見る</a></p>");
  return Html(200, page.Finish());
}

Response Handlers::Cached(const std::string& key, const std::function<Response()>& make) {
  const std::uint64_t generation = store_.Generation();
  {
    std::lock_guard lock(cache_mutex_);
    if (generation != cache_generation_) {
      cache_.clear();
      cache_generation_ = generation;
    }
    if (const auto it = cache_.find(key); it != cache_.end()) return it->second;
  }
  Response made = make();
  std::lock_guard lock(cache_mutex_);
  // A page number can be anything: keep the cache small whatever is asked for.
  if (cache_.size() >= 256) cache_.clear();
  if (generation == cache_generation_) cache_.emplace(key, made);
  return made;
}

Response Handlers::FrontPage() {
  return Cached("/", [this] {
    HtmlWriter page(config_.title);
    page.Raw("<h1>").Text(config_.title).Raw("</h1><p>").Text(Period()).Raw("</p>");
    if (classroom_ != nullptr && classroom_->has_site()) {
      page.Raw("<p><a href=\"/play/\">ゲームであそぶ</a> ／ <a href=\"/class\">教室に映すアドレスとQRコード</a></p>");
    }
    for (const Level level : {Level::kKids, Level::kAdults}) {
      page.Raw("<h2>").Text(LevelTitle(level)).Raw("</h2>");
      RankingTable(page, store_.Ranking(level, 0, kFrontRows));
      page.Raw("<p><a href=\"/ranking/").Text(std::string(1, LevelLetter(level))).Raw("\">すべての順位</a></p>");
    }
    return Html(200, page.Finish());
  });
}

Response Handlers::RankingPage(Level level, const Request& request) {
  int page_no = 1;
  if (const auto it = request.query.find("page"); it != request.query.end()) {
    const std::string& text = it->second;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), page_no);
    if (error != std::errc() || end != text.data() + text.size() || page_no < 1 || page_no > 1'000'000) {
      return Refusal(400, "ページ番号が正しくありません", "page は 1 以上の数で指定してください。");
    }
  }
  const std::string letter(1, LevelLetter(level));
  return Cached(letter + "?" + std::to_string(page_no), [&, this] {
    const int total = store_.Count(level);
    const int pages = std::max(1, (total + kPageRows - 1) / kPageRows);
    HtmlWriter page(std::string(LevelTitle(level)) + " — " + config_.title);
    page.Raw("<h1>").Text(config_.title).Raw("</h1><h2>").Text(LevelTitle(level)).Raw("</h2><p>");
    page.Text(Period() + " ／ " + std::to_string(total) + "人 ／ " + std::to_string(page_no) + "/" +
              std::to_string(pages) + "ページ")
        .Raw("</p>");
    RankingTable(page, store_.Ranking(level, (page_no - 1) * kPageRows, kPageRows));
    page.Raw("<p>");
    if (page_no > 1) {
      page.Raw("<a href=\"/ranking/").Text(letter).Raw("?page=").Text(std::to_string(std::min(page_no - 1, pages)));
      page.Raw("\">前のページ</a> ");
    }
    if (page_no < pages) {
      page.Raw("<a href=\"/ranking/").Text(letter).Raw("?page=").Text(std::to_string(page_no + 1));
      page.Raw("\">次のページ</a> ");
    }
    page.Raw("<a href=\"/\">トップへ</a></p>");
    return Html(200, page.Finish());
  });
}

Response Handlers::RankingJson(Level level) {
  return Cached(std::string(1, LevelLetter(level)) + ".json", [&, this] {
    nlohmann::json rows = nlohmann::json::array();
    for (const auto& row : store_.Ranking(level, 0, std::numeric_limits<int>::max())) {
      rows.push_back({{"rank", row.rank},
                      {"name", row.entry.name},
                      {"score", row.entry.score},
                      {"date", row.entry.date == "000000" ? std::string() : ShownDate(row.entry.date)}});
    }
    Response r;
    r.content_type = "application/json";
    r.body = rows.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return r;
  });
}

}  // namespace vkc
