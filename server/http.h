// Plain values for one HTTP exchange. The libmicrohttpd adapter fills a Request and sends a
// Response; everything between is ordinary code that tests call without a socket.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/contest_values.h"

namespace vkc {

struct Request {
  std::string method;                          // "GET", "POST", ...
  std::string path;                            // without the query
  std::string target;                          // the request-target as sent: not decoded, with the query
  std::map<std::string, std::string> query;    // decoded arguments of the URL
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;                            // at most the handlers' BodyLimit (kMaxBody but for a class form)
  bool body_too_large = false;                 // more was sent; none of it was kept
  std::string peer;                            // the socket's address, "127.0.0.1" or "::1"
};

/// Our pages run nothing, load nothing, are framed by nobody and post only to us: the one thing
/// they allow is their inline style.
inline constexpr const char* kPagePolicy =
    "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'; base-uri 'none'; form-action 'self'";

struct Response {
  int status = 200;
  std::string content_type = "text/html; charset=utf-8";
  std::string content_security_policy = kPagePolicy;
  /// What a browser or a proxy may keep: nothing, unless the answer says otherwise.
  std::string cache_control = "no-store";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  /// A body kept by someone else for the server's whole run (the game's files), sent without
  /// a copy; `body` is ignored when it is set.
  std::shared_ptr<const std::string> shared_body;

  /// The bytes sent, wherever they are kept.
  const std::string& Body() const { return shared_body ? *shared_body : body; }
};

/// The largest request body the server keeps; the game's own is under 1 KiB.
inline constexpr std::size_t kMaxBody = contest::kMaxBodyBytes;

}  // namespace vkc
