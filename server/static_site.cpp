#include "server/static_site.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vkc {
namespace {

// Far above a real site (about a megabyte), low enough that a wrong --site (a home folder)
// is refused at start instead of filling the memory.
constexpr std::size_t kMaxFileBytes = 64u << 20;
constexpr std::size_t kMaxSiteBytes = 256u << 20;
constexpr std::size_t kMaxFiles = 10'000;
constexpr int kMaxDepth = 16;

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// FNV-1a over the bytes, and the length: the same bytes give the same tag at every start,
// so a browser's copy stays valid across restarts of the server.
std::string TagOf(const std::string& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  char text[48];
  std::snprintf(text, sizeof text, "\"%zx-%016llx\"", bytes.size(), static_cast<unsigned long long>(h));
  return text;
}

struct Reader {
  std::map<std::string, std::string> files;
  std::size_t total = 0;
  std::string error;

  bool Fail(const std::string& what) {
    error = what;
    return false;
  }

  bool ReadFile(int fd, const std::string& relative, off_t announced) {
    if (static_cast<std::size_t>(announced) > kMaxFileBytes) return Fail(relative + " is larger than 64 MiB");
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(announced));
    char buffer[65536];
    while (true) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Fail(relative + ": " + std::strerror(errno));
      if (n == 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
      // A file still growing while it is read is bounded all the same.
      if (bytes.size() > kMaxFileBytes) return Fail(relative + " is larger than 64 MiB");
    }
    total += bytes.size();
    if (total > kMaxSiteBytes) return Fail("the site is larger than 256 MiB");
    if (files.size() >= kMaxFiles) return Fail("the site has more than 10000 files");
    files.emplace(relative, std::move(bytes));
    return true;
  }

  // Reads the folder open at `dir_fd` (which it closes). Every name is opened relative to its
  // folder with O_NOFOLLOW: a link, wherever it points, is never followed.
  bool Walk(int dir_fd, const std::string& prefix, int depth) {
    DIR* listing = ::fdopendir(dir_fd);
    if (listing == nullptr) {
      ::close(dir_fd);
      return Fail((prefix.empty() ? std::string("the folder") : prefix) + ": " + std::strerror(errno));
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
      // Hidden names (".", "..", an editor's or a version control's files) are not the site.
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    bool ok = true;
    for (const auto& name : names) {
      const std::string relative = prefix + name;
      const int fd = ::openat(::dirfd(listing), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
      if (fd < 0) {
        if (errno == ELOOP) continue;  // a link: not served
        ok = Fail(relative + ": " + std::strerror(errno));
        break;
      }
      struct stat about {};
      if (::fstat(fd, &about) != 0) {
        ok = Fail(relative + ": " + std::strerror(errno));
        ::close(fd);
        break;
      }
      if (S_ISDIR(about.st_mode)) {
        if (depth >= kMaxDepth) {
          ::close(fd);
          ok = Fail(relative + ": folders nested deeper than 16");
          break;
        }
        if (!Walk(fd, relative + "/", depth + 1)) {
          ok = false;
          break;
        }
        continue;
      }
      // A pipe, a socket or a device in the folder is not a file of the site.
      const bool regular = S_ISREG(about.st_mode);
      if (regular && ::fcntl(fd, F_SETFL, 0) != 0) ok = Fail(relative + ": " + std::strerror(errno));
      if (ok && regular) ok = ReadFile(fd, relative, about.st_size);
      ::close(fd);
      if (!ok) break;
    }
    ::closedir(listing);
    return ok;
  }
};

// True for `sha256-` and the 44 characters of a SHA-256 in base64: nothing else may reach the
// policy's script-src (a quote, a space or a `;` there would change what the policy allows).
bool IsScriptHash(std::string_view line) {
  constexpr std::string_view kPrefix = "sha256-";
  if (line.size() != kPrefix.size() + 44 || line.substr(0, kPrefix.size()) != kPrefix) return false;
  line.remove_prefix(kPrefix.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    const bool base64 =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (!(base64 || (c == '=' && i == line.size() - 1))) return false;
  }
  return true;
}

// kGamePolicy with each hash of `listed` (the build's script hashes file) in its script-src;
// nullopt for a line that is not a hash.
std::optional<std::string> PolicyWith(std::string_view listed, std::string& error) {
  std::string sources;
  std::size_t number = 0;
  while (!listed.empty()) {
    const auto end = listed.find('\n');
    std::string_view line = listed.substr(0, end);
    listed = end == std::string_view::npos ? std::string_view() : listed.substr(end + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (!IsScriptHash(line)) {
      error = std::string(kScriptHashesFile) + ": line " + std::to_string(number) + " is not sha256-<base64>";
      return std::nullopt;
    }
    sources += " '" + std::string(line) + "'";
  }
  std::string policy = kGamePolicy;
  constexpr std::string_view kScripts = "script-src 'self'";
  const auto at = policy.find(kScripts);
  policy.insert(at + kScripts.size(), sources);
  return policy;
}

}  // namespace

std::optional<StaticSite> StaticSite::Load(const std::string& folder, std::string& error) {
  // The folder itself may be reached through a link (an organiser's choice); nothing in it is.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = "--site " + folder + ": " + std::strerror(errno);
    return std::nullopt;
  }
  Reader reader;
  if (!reader.Walk(fd, "", 0)) {
    error = "--site " + folder + ": " + reader.error;
    return std::nullopt;
  }
  if (!reader.files.count("index.html")) {
    error = "--site " + folder + ": no index.html (not a built site)";
    return std::nullopt;
  }
  StaticSite site;
  site.folder_ = folder;
  if (const auto listed = reader.files.find(kScriptHashesFile); listed != reader.files.end()) {
    std::string why;
    const auto policy = PolicyWith(listed->second, why);
    if (!policy) {
      error = "--site " + folder + ": " + why;
      return std::nullopt;
    }
    site.policy_ = *policy;
    reader.files.erase(listed);
  }
  const auto body = [](std::string bytes) {
    Body b;
    b.etag = TagOf(bytes);
    b.bytes = std::make_shared<const std::string>(std::move(bytes));
    return b;
  };
  for (auto& [name, bytes] : reader.files) {
    // A .gz or .br beside a file is that file, compressed; alone it is a file of its own.
    const bool gz = EndsWith(name, ".gz") && reader.files.count(name.substr(0, name.size() - 3));
    const bool br = EndsWith(name, ".br") && reader.files.count(name.substr(0, name.size() - 3));
    if (gz || br) continue;
    File file;
    file.content_type = ContentTypeOf(name);
    file.hashed_name = HasContentHash(name);
    file.plain = body(bytes);
    if (const auto it = reader.files.find(name + ".gz"); it != reader.files.end()) file.gzip = body(it->second);
    if (const auto it = reader.files.find(name + ".br"); it != reader.files.end()) file.brotli = body(it->second);
    site.files_.emplace(name, std::move(file));
  }
  return site;
}

const StaticSite::File* StaticSite::Find(const std::string& relative) const {
  const auto it = files_.find(relative);
  return it == files_.end() ? nullptr : &it->second;
}

Response StaticSite::Answer(const Request& request, const std::string& relative) const {
  Response r;
  const File* file = Find(relative);
  if (file == nullptr) {
    r.status = 404;
    r.content_type = "text/plain; charset=utf-8";
    r.body = "ファイルが見つかりません\n";
    return r;
  }
  const auto header = [&](const char* name) -> std::string_view {
    const auto it = request.headers.find(name);
    return it == request.headers.end() ? std::string_view() : std::string_view(it->second);
  };
  const Coding coding = ChooseCoding(header("accept-encoding"), file->gzip.has_value(), file->brotli.has_value());
  const Body& chosen = coding == Coding::kBrotli ? *file->brotli : coding == Coding::kGzip ? *file->gzip : file->plain;

  r.content_type = file->content_type;
  r.headers.emplace_back("Content-Security-Policy", policy_);
  r.headers.emplace_back("Cache-Control", file->hashed_name ? kImmutableCaching : kRevalidate);
  r.headers.emplace_back("ETag", chosen.etag);
  // A cache between us and the browser must keep the compressed and the plain body apart.
  if (file->gzip || file->brotli) r.headers.emplace_back("Vary", "Accept-Encoding");
  if (NoneMatchHits(header("if-none-match"), chosen.etag)) {
    r.status = 304;
    return r;
  }
  if (coding == Coding::kGzip) r.headers.emplace_back("Content-Encoding", "gzip");
  if (coding == Coding::kBrotli) r.headers.emplace_back("Content-Encoding", "br");
  r.shared_body = chosen.bytes;
  return r;
}

std::optional<std::string> SitePath(std::string_view target, std::string_view prefix) {
  target = target.substr(0, target.find('?'));
  if (target.substr(0, prefix.size()) != prefix) return std::nullopt;
  target.remove_prefix(prefix.size());
  if (target.empty()) return "index.html";
  std::string path;
  std::string segment;
  const auto end_segment = [&]() -> bool {
    if (segment.empty() || segment.front() == '.') return false;  // "//", ".", "..", hidden names
    path += segment;
    segment.clear();
    return true;
  };
  for (std::size_t i = 0; i < target.size(); ++i) {
    char c = target[i];
    if (c == '/') {
      if (!end_segment()) return std::nullopt;
      path += '/';
      continue;
    }
    if (c == '%') {
      if (i + 2 >= target.size()) return std::nullopt;
      const int high = HexValue(target[i + 1]);
      const int low = HexValue(target[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      c = static_cast<char>(high * 16 + low);
      i += 2;
      // An encoded separator would make one segment look like two.
      if (c == '/') return std::nullopt;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || c == '\\') return std::nullopt;
    segment += c;
  }
  if (!end_segment()) return std::nullopt;  // a trailing "/": a folder, never listed
  return path;
}

std::string ContentTypeOf(std::string_view name) {
  static const std::map<std::string, std::string, std::less<>> kTypes = {
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "application/javascript"},
      {"mjs", "application/javascript"},
      {"wasm", "application/wasm"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"webmanifest", "application/manifest+json"},
      {"txt", "text/plain; charset=utf-8"},
      {"png", "image/png"},
      {"svg", "image/svg+xml"},
      {"ico", "image/vnd.microsoft.icon"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"webp", "image/webp"},
      {"wav", "audio/wav"},
      {"ogg", "audio/ogg"},
      {"mp3", "audio/mpeg"},
      {"woff2", "font/woff2"},
      {"gz", "application/gzip"},
  };
  const auto slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  const auto it = kTypes.find(LowerCase(name.substr(dot + 1)));
  return it == kTypes.end() ? "application/octet-stream" : it->second;
}

bool HasContentHash(std::string_view name) {
  const auto slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const auto last = name.rfind('.');
  if (last == std::string_view::npos || last == 0) return false;
  const auto before = name.rfind('.', last - 1);
  if (before == std::string_view::npos || before == 0) return false;
  const std::string_view hash = name.substr(before + 1, last - before - 1);
  if (hash.size() < 8) return false;
  for (const char c : hash) {
    if (HexValue(c) < 0) return false;
  }
  return true;
}

Coding ChooseCoding(std::string_view accept_encoding, bool have_gzip, bool have_brotli) {
  // The weight the client gives each coding ("gzip;q=0.5"); -1 where it names none.
  double gzip = -1, brotli = -1, any = -1;
  while (!accept_encoding.empty()) {
    const auto comma = accept_encoding.find(',');
    std::string_view item = Trim(accept_encoding.substr(0, comma));
    accept_encoding = comma == std::string_view::npos ? std::string_view() : accept_encoding.substr(comma + 1);
    double q = 1;
    const auto semicolon = item.find(';');
    if (semicolon != std::string_view::npos) {
      std::string_view parameter = Trim(item.substr(semicolon + 1));
      item = Trim(item.substr(0, semicolon));
      if (parameter.size() < 2 || Lower(parameter[0]) != 'q' || parameter[1] != '=') continue;
      parameter.remove_prefix(2);
      // 0 to 1 with at most three decimals; anything else is not a weight and the item is ignored.
      if (parameter.empty() || parameter.size() > 5 || (parameter[0] != '0' && parameter[0] != '1')) continue;
      if (parameter.size() > 1 && parameter[1] != '.') continue;
      bool digits = true;
      for (std::size_t i = 2; i < parameter.size(); ++i) digits = digits && parameter[i] >= '0' && parameter[i] <= '9';
      if (!digits) continue;
      q = std::strtod(std::string(parameter).c_str(), nullptr);
      if (q > 1) continue;
    }
    const std::string coding = LowerCase(item);
    if (coding == "gzip" || coding == "x-gzip") gzip = std::max(gzip, q);
    if (coding == "br") brotli = std::max(brotli, q);
    if (coding == "*") any = q;
  }
  if (gzip < 0) gzip = any;
  if (brotli < 0) brotli = any;
  if (!have_gzip) gzip = -1;
  if (!have_brotli) brotli = -1;
  // The smaller body wins a tie.
  if (brotli > 0 && brotli >= gzip) return Coding::kBrotli;
  if (gzip > 0) return Coding::kGzip;
  return Coding::kIdentity;
}

bool NoneMatchHits(std::string_view if_none_match, std::string_view etag) {
  while (!if_none_match.empty()) {
    const auto comma = if_none_match.find(',');
    std::string_view tag = Trim(if_none_match.substr(0, comma));
    if_none_match = comma == std::string_view::npos ? std::string_view() : if_none_match.substr(comma + 1);
    if (tag == "*") return true;
    if (tag.substr(0, 2) == "W/") tag.remove_prefix(2);
    if (!tag.empty() && tag == etag) return true;
  }
  return false;
}

}  // namespace vkc
