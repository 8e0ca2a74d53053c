#include "server/class_pages.h"

#include "server/class_code.h"
#include "server/class_words.h"
#include "server/classroom.h"
#include "server/iso_time.h"

namespace vkc {

struct ClassPages::Live {
  std::unique_ptr<Store> store;
  std::optional<ClassWords> words;
  std::unique_ptr<Classroom> classroom;
  std::unique_ptr<Handlers> handlers;
};

std::shared_ptr<ClassPages::Live> ClassPages::Make(const SchoolClass& found) {
  const std::string path = "/c/" + found.code;
  // The server's limits and proxies; everything else the class's own, never the default class's.
  ContestConfig config;
  config.limits = server_.limits;
  config.trusted_proxies = server_.trusted_proxies;
  if (!found.settings.title.empty()) config.title = found.settings.title;
  config.class_path = path;
  // The store took only periods it can read back.
  if (!found.settings.opens.empty()) {
    config.opens = ParseIsoTime(found.settings.opens);
    config.opens_text = found.settings.opens;
  }
  if (!found.settings.closes.empty()) {
    config.closes = ParseIsoTime(found.settings.closes);
    config.closes_text = found.settings.closes;
  }
  auto live = std::make_shared<Live>();
  live->store = store_.StoreOf(found.id);
  if (!found.settings.words.empty()) {
    live->words = CheckWordList(found.settings.words, found.settings.level, found.code).words;
  }
  // Reached on the server's machine itself, the projector page shows the machine's addresses:
  // this class's game at each of them.
  std::vector<std::string> pages;
  for (const auto& page : pupil_pages_) {
    const std::string play = "/play/";
    if (page.size() >= play.size() && page.compare(page.size() - play.size(), play.size(), play) == 0) {
      pages.push_back(page.substr(0, page.size() - play.size()) + path + play);
    }
  }
  live->classroom =
      std::make_unique<Classroom>(site_, std::move(pages), config.title, config.trusted_proxies, found.settings.level);
  live->classroom->ServeClass(path, found.code);
  live->classroom->AttachClassWords(live->words ? &*live->words : nullptr);
  live->handlers = std::make_unique<Handlers>(*live->store, clock_, std::move(config), limiter_);
  return live;
}

std::shared_ptr<ClassPages::Live> ClassPages::Find(const std::string& code) {
  const std::uint64_t generation = store_.ClassesGeneration();
  {
    std::lock_guard lock(mutex_);
    // A class made, changed or deleted: every class's pages are made again from the store.
    if (generation != seen_) {
      live_.clear();
      seen_ = generation;
    }
    if (const auto it = live_.find(code); it != live_.end()) return it->second;
  }
  const auto found = store_.ClassByCode(code);
  if (!found) return nullptr;
  auto live = Make(*found);
  std::lock_guard lock(mutex_);
  if (seen_ == generation) live_.emplace(code, live);
  return live;
}

std::optional<Response> ClassPages::Handle(const Request& request) {
  constexpr std::string_view kPrefix = "/c/";
  const std::string& path = request.path;
  if (path.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
  const std::size_t slash = path.find('/', kPrefix.size());
  const std::string typed =
      path.substr(kPrefix.size(), slash == std::string::npos ? std::string::npos : slash - kPrefix.size());
  // The code as sent, never %-encoded: what the game's relative addresses are made from.
  const std::string& target = request.target.empty() ? request.path : request.target;
  if (target.compare(0, kPrefix.size() + typed.size(), std::string(kPrefix) + typed) != 0) return std::nullopt;
  const auto code = CanonicalClassCode(typed);
  if (!code) return std::nullopt;
  const auto live = Find(*code);
  if (live == nullptr) return std::nullopt;

  const std::string class_path = std::string(kPrefix) + *code;
  const std::string tail = slash == std::string::npos ? "" : path.substr(slash);
  const std::string target_tail = target.substr(kPrefix.size() + typed.size());
  const bool read = request.method == "GET" || request.method == "HEAD";
  // A code typed in lower case, or the class's address without its last "/": the one address
  // of the page, so that the game's own files and its offline copy are the class's wherever it
  // was opened from. An entry is taken where it was posted.
  if ((typed != *code && read) || tail.empty()) {
    Response r;
    r.status = 301;
    r.content_type = "text/plain; charset=utf-8";
    const std::string location = class_path + (tail.empty() ? "/" + target_tail : target_tail);
    r.headers.emplace_back("Location", location);
    r.body = location + "\n";
    return r;
  }
  Request inner = request;
  inner.path = tail;
  inner.target = target_tail;
  const auto under = [&](std::string_view folder) { return tail.compare(0, folder.size(), folder) == 0; };
  if (tail == "/") {
    // The projector page: the class's game as a QR code and its code in large type.
    inner.path = inner.target = "/class";
    return live->classroom->Handle(inner);
  }
  if (tail == "/play" || under("/play/")) return live->classroom->Handle(inner);
  if (tail == "/ranking") {
    inner.path = inner.target = "/class/ranking";
    return live->handlers->Handle(inner);
  }
  if (under("/ranking/") || under("/api/ranking/") || under("/cgi-bin/")) return live->handlers->Handle(inner);
  return std::nullopt;
}

}  // namespace vkc
