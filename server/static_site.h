// The game's web build, served by the contest server at /play/: every file of the site folder
// is read once at start into memory (the whole site is about a megabyte), so a request never
// touches the disk and a site being rebuilt underneath a running server is never served half
// old, half new. Links and special files in the folder are never read: only what is really in
// the folder is served.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/http.h"

namespace vkc {

/// What the game's page needs from the browser, and nothing more: its own script and the
/// WebAssembly module compiled from it ('wasm-unsafe-eval'), its own data, style and worker
/// (the offline copy), inline style, pictures made in the page (data:, blob:), and forms that
/// post only here (the contest page, which the game opens from a blob: and which keeps this
/// policy). No other origin, no plug-in, no frame around it.
inline constexpr const char* kGamePolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; media-src 'self' data: blob:; connect-src 'self'; worker-src 'self'; "
    "manifest-src 'self'; object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

/// Beside a built site's index.html: the hash of each script the build wrote inside the page,
/// one `sha256-<44 characters of base64>` a line. Each is allowed by its hash, added to
/// kGamePolicy's script-src; the file itself is not served.
inline constexpr const char* kScriptHashesFile = "script-hashes.txt";

/// A content hash in the name ("game.3fa29c1d.wasm"): the file under that name never changes.
inline constexpr const char* kImmutableCaching = "public, max-age=31536000, immutable";
/// Everything else (the page, the manifest, the worker): kept, but asked about each time.
inline constexpr const char* kRevalidate = "no-cache";

enum class Coding { kIdentity, kGzip, kBrotli };

class StaticSite {
 public:
  struct Body {
    std::shared_ptr<const std::string> bytes;
    std::string etag;  // strong, quoted
  };
  struct File {
    std::string content_type;
    bool hashed_name = false;
    Body plain;
    std::optional<Body> gzip, brotli;  // the build's .gz and .br beside the file
  };

  /// Reads the site in `folder`, which must hold an index.html. nullopt with one line of
  /// reason in `error` (a script hashes file with a line that is not one hash among them).
  static std::optional<StaticSite> Load(const std::string& folder, std::string& error);

  /// The file at a path relative to the site ("index.html", "icons/a.png"), or null.
  const File* Find(const std::string& relative) const;
  const std::string& folder() const { return folder_; }
  /// The Content-Security-Policy of every answer: kGamePolicy, with the page's own scripts
  /// allowed by their hashes where the build listed them.
  const std::string& policy() const { return policy_; }
  std::size_t size() const { return files_.size(); }

  /// The answer for a GET or HEAD of `relative` (a path SitePath gave): the body the client
  /// accepts, its validator and caching, or 304 when the client holds it already; 404 when
  /// the site has no such file.
  Response Answer(const Request& request, const std::string& relative) const;

 private:
  std::string folder_;
  std::string policy_ = kGamePolicy;
  std::map<std::string, File> files_;
};

/// The file a request-target (as sent, not decoded) names below `prefix` ("/play/"):
/// "index.html" for the prefix itself. nullopt for anything that is not plainly a file of the
/// site: "." or ".." segments (written or %-encoded), empty segments, an encoded "/" or "\",
/// control bytes, a bad escape, a hidden name.
std::optional<std::string> SitePath(std::string_view target, std::string_view prefix);

/// The media type of a file by its name's last extension.
std::string ContentTypeOf(std::string_view name);

/// True for "name.<8 or more hex digits>.ext".
bool HasContentHash(std::string_view name);

/// The coding to send, given the client's Accept-Encoding and the bodies there are.
Coding ChooseCoding(std::string_view accept_encoding, bool have_gzip, bool have_brotli);

/// True when If-None-Match names `etag` (weak comparison, as the header asks) or is "*".
bool NoneMatchHits(std::string_view if_none_match, std::string_view etag);

}  // namespace vkc
