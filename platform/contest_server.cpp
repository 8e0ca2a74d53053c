#include "platform/contest_server.h"

#include <cstdlib>

#ifndef VOLKARIN_CONTEST_SERVER_BASE
#error "VOLKARIN_CONTEST_SERVER_BASE must name the contest server (the build sets it)"
#endif

std::string ConfiguredServerBase() {
  const char* from_environment = std::getenv("VOLKARIN_CONTEST_SERVER_BASE");
  if (from_environment != nullptr && *from_environment != '\0') return from_environment;
  return VOLKARIN_CONTEST_SERVER_BASE;
}
