// What a class needs from the contest server besides the rankings: the game itself at /play/,
// the game's contest address (/play/contest-server.txt, this server as the browser reached
// it), the class's level (/play/contest-level.txt: where a device new to this server starts),
// and /class, the page a teacher puts on the projector: the address to open, in large type and
// as a QR code.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/class_words.h"
#include "server/http.h"
#include "server/rate_limit.h"
#include "server/static_site.h"
#include "server/store.h"

namespace vkc {

/// "http://host[:port]" as this request reached the server: its Host header, which must be a
/// plain host[:port] the game would take as a contest address itself, and https when the
/// trusted proxy says the client came over https. nullopt for a missing or odd Host.
std::optional<std::string> BaseOfRequest(const Request& request, const std::vector<AddressRange>& trusted_proxies);

class Classroom {
 public:
  /// `site` may be null (no game here); `pupil_pages` as PupilAddresses gives them.
  Classroom(const StaticSite* site, std::vector<std::string> pupil_pages, std::string title,
            std::vector<AddressRange> trusted_proxies, Level level = Level::kAdults)
      : site_(site),
        pupil_pages_(std::move(pupil_pages)),
        title_(std::move(title)),
        trusted_proxies_(std::move(trusted_proxies)),
        level_(level) {}

  /// The answer for /play, /play/... and /class; nullopt for every other path, and for a file
  /// the site does not have (the server's own 404 then).
  std::optional<Response> Handle(const Request& request) const;

  bool has_site() const { return site_ != nullptr; }

  /// The class's own words (null: none), handed to the game at /play/class-words.json and
  /// counted on the projector page. Kept by the caller.
  void AttachClassWords(const ClassWords* words) { class_words_ = words; }

  /// A teacher's class (server/class_pages.h): its pages are under `path` ("/c/CODE"), which
  /// its contest address, its game's address and its links then name; its code is shown large
  /// on its projector page for pupils to type. The requests it is handed have the path taken off.
  void ServeClass(std::string path, std::string code) {
    class_path_ = std::move(path);
    code_ = std::move(code);
  }

  /// What the server prints at start below its "listening on" line.
  std::vector<std::string> StartLines() const;

 private:
  Response ContestAddress(const Request& request) const;
  Response ClassPage(const Request& request) const;
  Response ClassWordsFile() const;
  Response ClassLevel() const;

  const StaticSite* site_;
  std::vector<std::string> pupil_pages_;
  std::string title_;
  std::vector<AddressRange> trusted_proxies_;
  const ClassWords* class_words_ = nullptr;
  Level level_;
  std::string class_path_;  // "" for the server's default class
  std::string code_;
};

}  // namespace vkc
