// Where the game's site comes from when --site does not say: the folder the server's package
// installs beside it (<prefix>/share/volkarin-contest/site, found from <prefix>/bin, so an
// install anywhere finds its own), or, for the server a build tree has just made, that tree's
// web build (build-web/site).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/static_site.h"

namespace vkc {

/// The folders to look in, in order, for the server at `executable`; `built_executable` and
/// `tree_site` are the build's own server and web site (empty: none).
std::vector<std::string> DefaultSiteFolders(const std::string& executable, const std::string& built_executable,
                                            const std::string& tree_site);

/// This process's executable (/proc/self/exe), or empty.
std::string ThisExecutable();

/// The site `given` names; without one, the first of `defaults` that holds an index.html.
/// nullopt with `error` empty when there is none; nullopt with one line in `error` when the
/// one named or found cannot be served.
std::optional<StaticSite> LoadGameSite(const std::string& given, const std::vector<std::string>& defaults,
                                       std::string& error);

}  // namespace vkc
