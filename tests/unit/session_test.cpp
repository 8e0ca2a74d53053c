// The Qt platform asked for on the different desktops.
#include <gtest/gtest.h>

#include "platform/session.h"

namespace {

TEST(QtPlatformChoice, X11IsPreferredOnlyOnAWaylandDesktopWithAnXDisplayAndNoChoiceMade) {
  struct Case {
    const char* chosen;
    const char* wayland;
    const char* display;
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, "wayland-0", ":0", "xcb"},  // Wayland with XWayland
      {"", "wayland-0", ":0", "xcb"},       // an empty choice is no choice
      {"wayland", "wayland-0", ":0", ""},   // the player's choice stands
      {"offscreen", "wayland-0", ":0", ""},
      {nullptr, "wayland-0", nullptr, ""},  // Wayland only: nothing else to ask for
      {nullptr, "wayland-0", "", ""},
      {nullptr, nullptr, ":0", ""},  // plain X11
      {nullptr, "", ":0", ""},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.chosen ? c.chosen : "(unset)") + " / " + (c.wayland ? c.wayland : "(unset)") + " / " +
                 (c.display ? c.display : "(unset)"));
    EXPECT_EQ(PreferredQtPlatform(c.chosen, c.wayland, c.display), c.expected);
  }
}

}  // namespace
