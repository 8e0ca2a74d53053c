#include "platform/contest_server.h"

#include <cstdlib>

// The build passes CMake's contest_server_base in. A build that copies these sources for
// another purpose (the fuzzers) posts nothing and gets no server.
#ifndef VOLKARIN_CONTEST_SERVER_BASE
#define VOLKARIN_CONTEST_SERVER_BASE ""
#endif

std::string ConfiguredServerBase() {
  const char* from_environment = std::getenv("VOLKARIN_CONTEST_SERVER_BASE");
  if (from_environment != nullptr && *from_environment != '\0') return from_environment;
  return VOLKARIN_CONTEST_SERVER_BASE;
}
