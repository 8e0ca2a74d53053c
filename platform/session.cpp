/*
 * Picks a Qt platform from environment values and writes it back only when non-empty, so otherwise
 * the environment stays untouched.
 */
#include "platform/session.h"

#include <cstdlib>

namespace {
// An empty variable counts as unset.
bool Set(const char* value) { return value != nullptr && value[0] != '\0'; }
}  // namespace

std::string PreferredQtPlatform(const char* chosen, const char* wayland_display, const char* x_display) {
  if (Set(chosen)) return {};
  if (Set(wayland_display) && Set(x_display)) return "xcb";
  return {};
}

void PreferX11OnWayland() {
  const std::string platform =
      PreferredQtPlatform(std::getenv("QT_QPA_PLATFORM"), std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"));
  if (!platform.empty()) ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
}
