// A small site in the shape of the game's web build, for the tests of /play/: a page, a
// content-hashed script and module with their compressed copies beside them, a manifest, an
// icon, a sound, a worker; and what must never be served: links out of the folder (and into
// it), a pipe, a hidden file.
#pragma once

#include <string>

namespace server_test {

/// Writes the site into `folder` (made here) and, outside it, `outside/secret.txt`, which the
/// links in the site point at.
void WriteSite(const std::string& folder, const std::string& outside);

/// The fixed file names of that site.
inline constexpr const char* kScript = "game.0123abcd.js";
inline constexpr const char* kModule = "game.89ef4567.wasm";

}  // namespace server_test
