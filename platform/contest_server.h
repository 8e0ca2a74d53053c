// Where the contest page posts: a contest organiser's address, found in the environment, the
// player's or the machine's configuration, or the build; none at all by default.
#pragma once

#include <functional>
#include <optional>
#include <string>

/// The address as the game takes it: "http://" or "https://", a host (name, IPv4 or [IPv6]),
/// an optional port and an optional path of plain characters; trailing slashes dropped.
/// nullopt for anything else (a page must never be pointed somewhere odd by a typing slip).
std::optional<std::string> ValidServerBase(const std::string& text);

/// Everything the address can come from; `read_line` gives the first line of a file (nullopt
/// when it cannot be read).
struct ServerBaseSources {
  std::optional<std::string> environment;      // $VOLKARIN_CONTEST_SERVER_BASE
  std::optional<std::string> xdg_config_home;  // $XDG_CONFIG_HOME
  std::optional<std::string> xdg_config_dirs;  // $XDG_CONFIG_DIRS
  std::optional<std::string> home;             // $HOME
  std::string built_in;                        // CMake's contest_server_base
  std::function<std::optional<std::string>(const std::string& path)> read_line;
};

/// The first valid address of: the environment; $XDG_CONFIG_HOME/volkarin/contest-server
/// ($HOME/.config when unset); <dir>/volkarin/contest-server for each dir of $XDG_CONFIG_DIRS
/// (/etc/xdg when unset); the build's. Empty when none is valid.
std::string FindServerBase(const ServerBaseSources& sources);

/// FindServerBase over this process's environment and files.
std::string ConfiguredServerBase();
