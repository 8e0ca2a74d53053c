#include "server/classroom.h"

#include <algorithm>

#include "platform/contest_server.h"
#include "server/html.h"
#include "server/messages.h"
#include "server/qr_svg.h"

namespace vkc {
namespace {

constexpr std::string_view kPlay = "/play/";
constexpr const char* kContestAddressFile = "/play/contest-server.txt";
const std::string kClassWordsPath = std::string("/play/") + kClassWordsFile;
constexpr const char* kClassLevelFile = "/play/contest-level.txt";
// A projector shows a few addresses legibly; a machine on more networks than that is odd.
constexpr std::size_t kMostShown = 4;

bool IsLoopbackHost(const std::string& base) {
  // base is "http(s)://host[:port]", as BaseOfRequest made it.
  std::string host = base.substr(base.find("://") + 3);
  if (!host.empty() && host.front() == '[') return host.rfind("[::1]", 0) == 0;
  host = host.substr(0, host.find(':'));
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto ends_with = [&](std::string_view tail) {
    return host.size() >= tail.size() && host.compare(host.size() - tail.size(), tail.size(), tail) == 0;
  };
  return host == "localhost" || ends_with(".localhost") || host.rfind("127.", 0) == 0;
}

Response NotAllowed() {
  HtmlWriter page("この方法では使えません");
  page.Raw("<h1 class=\"no\">この方法では使えません</h1><p>このアドレスが受け付けるのは GET, HEAD です。</p>");
  Response r;
  r.status = 405;
  r.body = page.Finish();
  r.headers.emplace_back("Allow", "GET, HEAD");
  return r;
}

}  // namespace

std::optional<std::string> BaseOfRequest(const Request& request, const std::vector<AddressRange>& trusted_proxies) {
  const auto host = request.headers.find("host");
  if (host == request.headers.end()) return std::nullopt;
  // Only host[:port]: a path, a query or user information in Host is no address of ours.
  if (host->second.empty() || host->second.find_first_of("/?#@\\ \t,") != std::string::npos) return std::nullopt;
  bool https = false;
  if (PeerIsTrusted(request.peer, trusted_proxies)) {
    const auto proto = request.headers.find("x-forwarded-proto");
    https = proto != request.headers.end() && (proto->second == "https" || proto->second == "HTTPS");
  }
  // The game's own rule for a contest address: what it would refuse, we never hand it.
  return ValidServerBase((https ? "https://" : "http://") + host->second);
}

std::optional<Response> Classroom::Handle(const Request& request) const {
  const std::string& path = request.path;
  const bool play = path == "/play" || path.compare(0, kPlay.size(), kPlay) == 0;
  if ((!play && path != "/class") || site_ == nullptr) return std::nullopt;
  const bool read = request.method == "GET" || request.method == "HEAD";
  if (path == "/class") return read ? ClassPage(request) : NotAllowed();
  if (path == kContestAddressFile) return read ? ContestAddress(request) : NotAllowed();
  if (path == kClassWordsPath) {
    if (class_words_ == nullptr) return std::nullopt;  // the game keeps its own words
    return read ? ClassWordsFile() : NotAllowed();
  }
  if (path == kClassLevelFile) return read ? ClassLevel() : NotAllowed();
  const std::string& target = request.target.empty() ? request.path : request.target;
  if (path == "/play") {
    // The page's own files are named relative to /play/.
    Response r;
    r.status = 301;
    r.content_type = "text/plain; charset=utf-8";
    const auto query = target.find('?');
    r.headers.emplace_back("Location",
                           class_path_ + "/play/" + (query == std::string::npos ? "" : target.substr(query)));
    r.body = class_path_ + "/play/\n";
    return r;
  }
  const auto relative = SitePath(target, kPlay);
  if (!relative || site_->Find(*relative) == nullptr) return std::nullopt;
  if (!read) return NotAllowed();
  return site_->Answer(request, *relative);
}

Response Classroom::ContestAddress(const Request& request) const {
  Response r;
  r.content_type = "text/plain; charset=utf-8";
  r.headers.emplace_back("Cache-Control", "no-store");
  if (const auto base = BaseOfRequest(request, trusted_proxies_)) {
    r.body = *base + class_path_ + "\n";
  } else {
    // The game then says that no contest address is set, as it does with no file at all.
    r.status = 400;
    r.body = "Host is not an address the game can post to\n";
  }
  return r;
}

Response Classroom::ClassWordsFile() const {
  Response r;
  r.content_type = "application/json";
  // The list may change between two starts of the server: never kept, so the next visit
  // after a restart deals the new words.
  r.cache_control = "no-store";
  r.body = class_words_->json;
  return r;
}

Response Classroom::ClassLevel() const {
  // One letter, as the contest's paths name the levels; the page reads it only before its
  // first records are written, so a pupil's own choice in 設定 is never overridden.
  Response r;
  r.content_type = "text/plain; charset=utf-8";
  r.headers.emplace_back("Cache-Control", "no-store");
  r.body = std::string(1, LevelLetter(level_)) + "\n";
  return r;
}

Response Classroom::ClassPage(const Request& request) const {
  // Reached by a name or an address pupils can reach too (the proxy's name, the laptop's
  // address): that one. Reached on the laptop itself: the addresses found at start.
  std::vector<std::string> pages;
  if (const auto base = BaseOfRequest(request, trusted_proxies_); base && !IsLoopbackHost(*base)) {
    pages.push_back(*base + class_path_ + "/play/");
  } else {
    pages = pupil_pages_;
  }
  if (pages.size() > kMostShown) pages.resize(kMostShown);
  HtmlWriter page(title_);
  // Sized for a projector, all of it on one screen (a 4:3 projector included): the address on
  // one line as large as the width allows (a break inside it reads as two addresses; a bold
  // monospace letter is 0.6em wide and the line has 96vw), and the QR code as large as the
  // height left under the text allows. No script, no picture from elsewhere.
  std::size_t longest = 1;
  for (const auto& url : pages) longest = std::max(longest, url.size());
  const std::size_t tenths = std::min<std::size_t>(50, 1550 / longest);  // of a vw
  page.Raw(
      "<style>body{max-width:none;margin:0;padding:1vh 2vw;box-sizing:border-box;height:100vh;display:flex;"
      "flex-direction:column;text-align:center}h1{font-size:4vw;margin:.2em 0}"
      ".lead{font-size:2.4vw;margin:.3em 0}.url{font:bold 5vw/1.2 monospace;overflow-wrap:anywhere;margin:.3em 0}"
      "p.url{font-size:" +
      std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
      "vw}.qr{flex:1 1 0;min-height:33vh}.qr svg{height:100%;width:auto;max-width:96vw}</style>");
  page.Raw("<h1>").Text(title_).Raw("</h1>");
  page.Raw("<p class=\"lead\">タブレットのカメラでQRコードを読み取るか、このアドレスを開いてください。</p>");
  // The class's one level: where a new device starts, and where its words (if any) are dealt.
  page.Raw("<p class=\"lead\">").Text(std::string("はじめてつなぐ端末は") + LevelTitle(level_) + "で始まります");
  page.Raw("</p>");
  if (!code_.empty()) {
    page.Raw("<p class=\"lead\">クラスのコード <strong class=\"url\">").Text(code_).Raw("</strong></p>");
  }
  // How many, never which: the words are what the class guesses.
  if (class_words_ != nullptr) {
    page.Raw("<p class=\"lead\">")
        .Text("今週のことば " + std::to_string(class_words_->count) + "こ（" + LevelTitle(class_words_->level) + "）");
    page.Raw(" <small lang=\"en\">").Text(std::to_string(class_words_->count) + " words this week").Raw("</small></p>");
  }
  for (const auto& url : pages) {
    page.Raw("<p class=\"url\">").Text(url).Raw("</p>");
    if (const auto svg = QrSvg(url)) page.Raw("<div class=\"qr\">").Raw(*svg).Raw("</div>");
  }
  page.Raw("<p class=\"lead\"><a href=\"")
      .Text(class_path_.empty() ? std::string("/class/ranking") : class_path_ + "/ranking")
      .Raw("\">順位表を映す</a></p>");
  Response r;
  r.body = page.Finish();
  return r;
}

std::vector<std::string> Classroom::StartLines() const {
  if (site_ == nullptr) return {Tr("no game at /play/: no site folder (--site DIR, the web build's site)")};
  std::vector<std::string> lines = {Say("the game at /play/ from {}", {site_->folder()})};
  bool only_here = true;
  for (const auto& url : pupil_pages_) {
    lines.push_back(Say("pupils open {}", {url}));
    const std::string base = url.substr(0, url.size() - kPlay.size());
    only_here = only_here && IsLoopbackHost(base);
  }
  if (!pupil_pages_.empty()) {
    const std::string& first = pupil_pages_.front();
    const std::string base = first.substr(0, first.size() - kPlay.size());
    lines.push_back(Say("for the projector: {}", {base + "/class"}));
    lines.push_back(Say("the ranking for the projector: {}", {base + "/class/ranking"}));
  }
  if (only_here) lines.push_back(Tr("only this machine can open it: --listen 0.0.0.0:PORT lets the class in"));
  return lines;
}

}  // namespace vkc
