// Where the contest page posts: set when the game is built, overridable when it runs.
#pragma once

#include <string>

/// The contest server's scheme and host: $VOLKARIN_CONTEST_SERVER_BASE when set and not empty,
/// else the one the build was configured with (CMake's contest_server_base).
std::string ConfiguredServerBase();
