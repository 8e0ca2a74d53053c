/*
 * Lists candidate site folders from the path of the running executable, then loads either the
 * explicitly given folder or the first candidate holding an index.html.
 */
#include "server/site_folder.h"

#include <filesystem>
#include <system_error>

namespace vkc {

namespace fs = std::filesystem;

std::vector<std::string> DefaultSiteFolders(const std::string& executable, const std::string& built_executable,
                                            const std::string& tree_site) {
  std::vector<std::string> folders;
  // With an error code, a failed comparison, such as a build file since deleted, yields false
  // instead of throwing.
  std::error_code error;
  // The very file the build made (not a copy, not an install): the tree's web build.
  if (!built_executable.empty() && !tree_site.empty() && fs::equivalent(executable, built_executable, error)) {
    folders.push_back(tree_site);
  }
  // For /opt/x/bin/server this gives /opt/x/share/volkarin-contest/site; a bare file name or an
  // empty path has no parent and adds nothing.
  const fs::path bin = fs::path(executable).parent_path();
  if (!bin.empty()) folders.push_back((bin.parent_path() / "share" / "volkarin-contest" / "site").string());
  return folders;
}

std::string ThisExecutable() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.string();
}

std::optional<StaticSite> LoadGameSite(const std::string& given, const std::vector<std::string>& defaults,
                                       std::string& error) {
  error.clear();
  if (!given.empty()) return StaticSite::Load(given, error);
  for (const auto& folder : defaults) {
    std::error_code missing;
    // The first match decides: if it fails to load, later folders are not tried.
    if (fs::is_regular_file(fs::path(folder) / "index.html", missing)) return StaticSite::Load(folder, error);
  }
  return std::nullopt;
}

}  // namespace vkc
