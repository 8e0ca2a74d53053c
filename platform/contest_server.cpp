#include "platform/contest_server.h"

#include <algorithm>
#include <cstdlib>

#include "platform/files.h"

// The build passes CMake's contest_server_base in (empty unless a contest was built in). A
// build that copies these sources for another purpose (the fuzzers) gets no server.
#ifndef VOLKARIN_CONTEST_SERVER_BASE
#define VOLKARIN_CONTEST_SERVER_BASE ""
#endif

namespace {

// The first line of a configuration file is an address: anything longer is no address.
constexpr std::size_t kLongestLine = 4096;

bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool ValidHostName(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  std::size_t start = 0;
  while (start <= host.size()) {
    std::size_t end = host.find('.', start);
    if (end == std::string::npos) end = host.size();
    const std::string label = host.substr(start, end - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (const char c : label) {
      if (!IsAlnum(c) && c != '-') return false;
    }
    start = end + 1;
  }
  return true;
}

bool ValidIpv6(const std::string& inside) {
  if (inside.empty() || inside.size() > 45) return false;
  for (const char c : inside) {
    if (!IsHex(c) && c != ':' && c != '.') return false;
  }
  return inside.find(':') != std::string::npos;
}

}  // namespace

std::optional<std::string> ValidServerBase(const std::string& text) {
  std::string rest;
  std::string scheme;
  for (const char* s : {"http://", "https://"}) {
    if (text.rfind(s, 0) == 0) {
      scheme = s;
      rest = text.substr(scheme.size());
    }
  }
  if (scheme.empty()) return std::nullopt;
  const std::size_t slash = rest.find('/');
  const std::string authority = rest.substr(0, slash);
  std::string path = slash == std::string::npos ? std::string() : rest.substr(slash);

  std::string host = authority;
  std::string port;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string::npos || !ValidIpv6(authority.substr(1, close - 1))) return std::nullopt;
    host = authority.substr(0, close + 1);
    const std::string after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
      if (port.empty()) return std::nullopt;
    }
  } else {
    const std::size_t colon = authority.find(':');
    if (colon != std::string::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
      if (port.empty()) return std::nullopt;
    }
    if (!ValidHostName(host)) return std::nullopt;
  }
  if (!port.empty()) {
    if (port.size() > 5) return std::nullopt;
    for (const char c : port) {
      if (c < '0' || c > '9') return std::nullopt;
    }
    const int n = std::stoi(port);
    if (n < 1 || n > 65535) return std::nullopt;
  }
  // The path goes into the page's form as it is: plain characters and %XX only, nothing that
  // could end the attribute or add a query.
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '%') {
      if (i + 2 >= path.size() || !IsHex(path[i + 1]) || !IsHex(path[i + 2])) return std::nullopt;
      i += 2;
    } else if (!IsAlnum(c) && c != '/' && c != '-' && c != '.' && c != '_' && c != '~') {
      return std::nullopt;
    }
  }
  while (!path.empty() && path.back() == '/') path.pop_back();
  return scheme + host + (port.empty() ? "" : ":" + port) + path;
}

std::string FindServerBase(const ServerBaseSources& sources) {
  const auto from_text = [](const std::optional<std::string>& text) -> std::optional<std::string> {
    if (!text) return std::nullopt;
    return ValidServerBase(*text);
  };
  const auto from_file = [&](const std::string& dir) -> std::optional<std::string> {
    // Only an absolute folder counts, as everywhere in the XDG layout.
    if (dir.empty() || dir.front() != '/' || !sources.read_line) return std::nullopt;
    auto line = sources.read_line(dir + "/volkarin/contest-server");
    if (!line) return std::nullopt;
    // Blanks around the address are an editor's, not part of it.
    const auto first = line->find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::nullopt;
    line = line->substr(first, line->find_last_not_of(" \t\r") - first + 1);
    return ValidServerBase(*line);
  };

  if (auto found = from_text(sources.environment)) return *found;
  std::string config_home = sources.xdg_config_home.value_or("");
  if (config_home.empty() || config_home.front() != '/') {
    config_home = sources.home && !sources.home->empty() ? *sources.home + "/.config" : std::string();
  }
  if (auto found = from_file(config_home)) return *found;
  std::string dirs = sources.xdg_config_dirs.value_or("");
  if (dirs.empty()) dirs = "/etc/xdg";
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t colon = std::min(dirs.find(':', start), dirs.size());
    if (colon == dirs.size() && start == colon) break;  // nothing after a final colon
    if (auto found = from_file(dirs.substr(start, colon - start))) return *found;
    start = colon + 1;
  }
  if (auto found = ValidServerBase(sources.built_in)) return *found;
  return {};
}

std::string ConfiguredServerBase() {
  const auto env = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  ServerBaseSources sources;
  sources.environment = env("VOLKARIN_CONTEST_SERVER_BASE");
  sources.xdg_config_home = env("XDG_CONFIG_HOME");
  sources.xdg_config_dirs = env("XDG_CONFIG_DIRS");
  sources.home = env("HOME");
  sources.built_in = VOLKARIN_CONTEST_SERVER_BASE;
  // Through the game's own file reading, not streams: the browser build carries this file too,
  // and streams would bring their locales into its module.
  sources.read_line = [](const std::string& path) -> std::optional<std::string> {
    const auto bytes = ReadFileBytes(path, kLongestLine);
    if (!bytes || bytes->empty()) return std::nullopt;
    std::string line(bytes->begin(), bytes->end());
    return line.substr(0, line.find('\n'));
  };
  return FindServerBase(sources);
}
