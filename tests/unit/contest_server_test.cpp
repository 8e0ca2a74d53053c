// Where the game posts contest entries: which addresses count, and which source wins.
#include <gtest/gtest.h>

#include <map>

#include "platform/contest_server.h"

namespace {

// ValidServerBase refuses doubtful text instead of repairing it: a leading blank, a trailing
// newline or an upper-case scheme gives no address. Its one change to accepted text is to drop the
// slashes at the end, so a base ending in "//" loses both while an inner path stays. Ports 0 and
// 65536 fall outside the range, and a percent sign needs two hex digits: "%20" passes, "%2" and
// "%zz" do not.
TEST(ContestServerAddress, OnlyHttpOrHttpsWithAHostCounts) {
  const struct {
    std::string text;
    // The normalized address, or nullopt when the text is refused.
    std::optional<std::string> taken;
  } cases[] = {
      {"http://contest.example.org", "http://contest.example.org"},
      {"https://contest.example.org/", "https://contest.example.org"},
      {"https://contest.example.org//", "https://contest.example.org"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://[::1]:8080/", "http://[::1]:8080"},
      {"https://school.example.jp/club/volkarin/", "https://school.example.jp/club/volkarin"},
      {"https://x.example/a%20b", "https://x.example/a%20b"},
      {"http://localhost", "http://localhost"},
      {"", std::nullopt},
      {"contest.example.org", std::nullopt},
      {"ftp://contest.example.org", std::nullopt},
      {"HTTP://contest.example.org", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"http://", std::nullopt},
      {"http:///path", std::nullopt},
      {"http://exa mple.org", std::nullopt},
      {"http://example.org:", std::nullopt},
      {"http://example.org:0", std::nullopt},
      {"http://example.org:65536", std::nullopt},
      {"http://example.org:80a", std::nullopt},
      {"http://user@example.org", std::nullopt},
      {"http://example.org/?q=1", std::nullopt},
      {"http://example.org/#top", std::nullopt},
      {"http://example.org/\"><script>", std::nullopt},
      {"http://example.org/a b", std::nullopt},
      {"http://example.org/%zz", std::nullopt},
      {"http://example.org/%2", std::nullopt},
      {"http://-bad.example.org", std::nullopt},
      {"http://bad..example.org", std::nullopt},
      {"http://[::1", std::nullopt},
      {"http://[not-v6]/", std::nullopt},
      {" http://example.org", std::nullopt},
      {"http://example.org\n", std::nullopt},
  };
  // The brackets make an empty text, a leading blank or a trailing newline visible in a failure
  // message.
  for (const auto& c : cases) EXPECT_EQ(ValidServerBase(c.text), c.taken) << "[" << c.text << "]";
}

// The order is the environment, the player's own config file, the folders of XDG_CONFIG_DIRS from
// left to right, then the built-in address. A source whose text is empty or invalid does not end
// the search; the next one is tried.
TEST(ContestServerAddress, TheFirstValidSourceWins) {
  // Stands in for the disk. "/bad" and "/empty" have a file with unusable text, while "/none",
  // "/nothing" and "/nohome" have no entry at all, so both kinds of failure are covered.
  const std::map<std::string, std::string> files = {
      {"/home/p/.config/volkarin/contest-server", "https://home.example\n"},
      {"/cfg/volkarin/contest-server", "  http://player.example:8080/  "},
      {"/bad/volkarin/contest-server", "not an address"},
      {"/etc/xdg/volkarin/contest-server", "https://machine.example"},
      {"/school/volkarin/contest-server", "https://school.example/contest"},
      {"/empty/volkarin/contest-server", ""},
  };
  // Hands back the first line only and keeps the blanks around it. ValidServerBase refuses a
  // leading blank, so the "/cfg" case passes only if FindServerBase trims the line before checking
  // it.
  const auto read = [&](const std::string& path) -> std::optional<std::string> {
    const auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    // Without a newline, find gives npos and substr keeps the whole text.
    return it->second.substr(0, it->second.find('\n'));
  };
  using O = std::optional<std::string>;
  const struct {
    const char* what;
    // nullopt is an unset variable and "" one that is set but empty; the cases try both.
    O env, config_home, config_dirs, home;
    // With no usable source the result is an empty string, not nullopt.
    std::string built_in, found;
  } cases[] = {
      {"the environment first", "http://env.example", "/cfg", "/school", "/home/p", "https://built.example",
       "http://env.example"},
      {"an empty variable is absent", "", "/cfg", std::nullopt, "/home/p", "", "http://player.example:8080"},
      {"a bad variable is absent", "file:///x", "/cfg", std::nullopt, "/home/p", "", "http://player.example:8080"},
      {"the player's file, blanks around it dropped", std::nullopt, "/cfg", "/school", "/home/p", "",
       "http://player.example:8080"},
      {"~/.config when XDG_CONFIG_HOME is unset", std::nullopt, std::nullopt, "/school", "/home/p", "",
       "https://home.example"},
      {"a relative XDG_CONFIG_HOME is unset", std::nullopt, "cfg", "/school", "/home/p", "", "https://home.example"},
      {"a bad file is absent, the next source counts", std::nullopt, "/bad", "/empty:/school", "/nohome", "",
       "https://school.example/contest"},
      {"the folders of XDG_CONFIG_DIRS in order", std::nullopt, "/none", "/nothing:/school:/etc/xdg", "/nohome", "",
       "https://school.example/contest"},
      {"/etc/xdg when XDG_CONFIG_DIRS is unset", std::nullopt, "/none", std::nullopt, "/nohome", "",
       "https://machine.example"},
      {"/etc/xdg when XDG_CONFIG_DIRS is empty", std::nullopt, "/none", "", "/nohome", "", "https://machine.example"},
      {"relative folders are skipped", std::nullopt, "/none", "school:/nothing", "/nohome", "https://built.example",
       "https://built.example"},
      {"the build's last", std::nullopt, "/none", "/nothing", "/nohome", "https://built.example/",
       "https://built.example"},
      {"none at all", std::nullopt, "/none", "/nothing", std::nullopt, "", ""},
      {"a bad build setting is none", std::nullopt, "/none", "/nothing", std::nullopt, "contest.example", ""},
  };
  for (const auto& c : cases) {
    // The values are matched by position, and the first four share one type, so swapping two would
    // still compile.
    ServerBaseSources sources{c.env, c.config_home, c.config_dirs, c.home, c.built_in, read};
    EXPECT_EQ(FindServerBase(sources), c.found) << c.what;
  }
}

}  // namespace
